// The boot sector values as labelled lines and as a JSON document.
#include "boot_sector_report.h"

#include "json_text.h"
#include "terminal_text.h"

namespace quarn_inspect {

using namespace quarn::documents;

// Renders one set of boot sector values to the caller's stream, as label lines with their values
// in one column or as a single JSON object. Neither form tests the file system's name: a line or
// key for an optional value appears when that value is set, so whoever filled the values decides
// the shape. The text form passes the path, file system and label through the terminal helpers,
// while the JSON form hands over the raw strings.
void writeBootSectorText(std::ostream& out, const std::string& path, const BootSectorValues& values) {
  out << "Path:                  " << escapedForTerminal(path) << '\n'
      << "File system:           " << shownInTable(values.fileSystem) << '\n'
      << "Sector size:           " << values.sectorSize << " bytes\n"
      << "Cluster size:          " << values.clusterSize << " bytes\n"
      << "Clusters:              " << values.totalClusters << '\n'
      << "First cluster offset:  " << values.firstClusterOffset << " bytes\n"
      << "First cluster number:  " << values.firstClusterNumber << '\n';
  if (values.fatType) {
    out << "FAT type:              FAT" << *values.fatType << '\n';
  }
  // An empty label or serial number has no line; the JSON form gives it as "".
  if (values.label && !values.label->empty()) {
    out << "Label:                 " << shownInTable(*values.label) << '\n';
  }
  // A FAT volume ID of 0 arrives as an empty string and so prints no line, while 0x94D7FE29
  // arrives as 94D7-FE29.
  if (values.serialNumber && !values.serialNumber->empty()) {
    out << "Serial number:         " << *values.serialNumber << '\n';
  }
  // Both are dereferenced, so both must be set. NTFS counts clusters from the volume's first byte:
  // cluster 786432 of 4096 bytes lies at offset 3221225472.
  if (values.mftCluster && values.mftOffset) {
    out << "MFT cluster:           " << *values.mftCluster << '\n'
        << "MFT offset:            " << *values.mftOffset << " bytes\n";
  }
}

void writeBootSectorJson(std::ostream& out, const std::string& path, const BootSectorValues& values) {
  Json json;
  json["path"] = path;
  json["file_system"] = values.fileSystem;
  json["sector_size"] = values.sectorSize;
  json["cluster_size"] = values.clusterSize;
  json["total_clusters"] = values.totalClusters;
  json["first_cluster_offset"] = values.firstClusterOffset;
  json["first_cluster_number"] = values.firstClusterNumber;
  if (values.fatType) {
    json["fat_type"] = *values.fatType;
  }
  if (values.label) {
    json["volume_label"] = *values.label;
  }
  if (values.serialNumber) {
    json["volume_serial_number"] = *values.serialNumber;
  }
  if (values.mftCluster && values.mftOffset) {
    json["mft_cluster"] = *values.mftCluster;
    json["mft_offset"] = *values.mftOffset;
  }
  // Beside those, the names the disk's document gives the same values.
  if (values.mounted) {
    json["volume_file_system"] = values.fileSystem;
  }
  // The two keys appear together or not at all.
  if (values.probedLabel && values.probedUUID) {
    json["label"] = *values.probedLabel;
    json["uuid"] = *values.probedUUID;
  }
  json["schema_version"] = kSchemaVersion;
  out << dumped(json) << '\n';
}

}  // namespace quarn_inspect
