// A volume's boot sector values, for people and as a JSON document.
#pragma once

#include "boot_sector_source.h"

#include <ostream>
#include <string>

namespace quarn_inspect {

using namespace quarn::documents;

void writeBootSectorText(std::ostream& out, const std::string& path, const BootSectorValues& values);

// {"path", "file_system", "sector_size", "cluster_size", "total_clusters", "first_cluster_offset",
// "first_cluster_number"}, then what the boot sector alone tells: "fat_type", "volume_label" and
// "volume_serial_number" of FAT and exFAT, "volume_label", "volume_serial_number", "mft_cluster" and "mft_offset"
// of NTFS; then under the
// disk document's names "volume_file_system" of a mounted volume, "label" and "uuid" of one read from its bytes;
// last "schema_version".
void writeBootSectorJson(std::ostream& out, const std::string& path, const BootSectorValues& values);

}  // namespace quarn_inspect
