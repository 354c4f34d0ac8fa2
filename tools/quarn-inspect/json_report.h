// The JSON form of the tool's reports: a stable interface that scripts rely on.
#pragma once

#include "boot_sector_source.h"
#include "disk_source.h"
#include "drive_listing.h"
#include "partition_contents.h"

#include <quarn/layout_check.h>
#include <quarn/readers.h>

#include <ostream>
#include <string>
#include <vector>

namespace quarn_inspect {

// {"path", "reader", "geometry", "default", "mbr", "gpt", "findings"} of a reader that has read a disk, extents in
// table order, and the layout check's findings of the same disk. The system's reader adds "drive" and "device" (the
// host's own device path, "" where there is none) after "reader", and "device" to each partition that carries a
// volume. Each partition ends with "file_system", "label" and "uuid" from the source's contents, null where they
// have none for it or where there are none.
void writeDiskJson(std::ostream& out, const std::string& path, const DiskSource& source,
                   quarn::IPartitionTableReader& reader, const quarn::LayoutFindings& findings);

// {"drives": [{"path", "device", "geometry", "volumes": [{"start", "length", "block_size", "volume": {"id",
// "device_path", "device", "file_system", "label", "serial_number", "mount_points"}}]}]}, in listing order; "device"
// is the host's own device path, "" where there is none.
void writeDrivesJson(std::ostream& out, const std::vector<DriveListing>& drives);

// {"path", "file_system", "sector_size", "cluster_size", "total_clusters", "first_cluster_offset",
// "first_cluster_number"}, then what the boot sector alone tells: "fat_type", "volume_label" and
// "volume_serial_number" of FAT, "volume_serial_number", "mft_cluster" and "mft_offset" of NTFS.
void writeBootSectorJson(std::ostream& out, const std::string& path, const BootSectorValues& values);

}  // namespace quarn_inspect
