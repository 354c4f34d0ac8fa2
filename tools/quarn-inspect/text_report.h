// The human form of the tool's reports: labelled lines and aligned tables.
#pragma once

#include "boot_sector_source.h"
#include "disk_source.h"
#include "drive_listing.h"
#include "partition_contents.h"

#include <quarn/readers.h>

#include <ostream>
#include <string>
#include <vector>

namespace quarn_inspect {

// Geometry, default table, then each table with one row per extent in table order. The rows carry what the probe
// found on each partition, and the system reader's the volume on it; the raw reader's table notes each extended
// partition, whose logical partitions it does not read. A disk without a table whose block 0 is a volume's boot
// sector ends with a note that says so.
void writeDiskText(std::ostream& out, const std::string& path, const DiskSource& source,
                   quarn::IPartitionTableReader& reader);

// Each drive with its geometry and a row per volume extent.
void writeDrivesText(std::ostream& out, const std::vector<DriveListing>& drives);

void writeBootSectorText(std::ostream& out, const std::string& path, const BootSectorValues& values);

}  // namespace quarn_inspect
