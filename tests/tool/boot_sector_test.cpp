// quarn-inspect --boot-sector on volumes made by mkfs.fat, mkfs.exfat and mkfs.ntfs, checked against fsck.fat,
// dump.exfat, ntfsinfo and blkid.
#include "field_listings.h"
#include "test_images.h"
#include "tool_process.h"

#include "json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;

struct BootValues {
  std::int64_t sectorSize;
  std::int64_t clusterSize;
  std::int64_t totalClusters;
  std::int64_t firstClusterOffset;
  std::int64_t firstClusterNumber;
  // What only the boot sector tells, as the JSON document ends with it and as the text form's lines show it.
  OrderedJson extraJson;
  std::map<std::string, std::string> extraText;
};

std::int64_t captured(const std::string& text, const char* pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) {
    throw std::runtime_error(std::string("no match for ") + pattern + " in:\n" + text);
  }
  return std::stoll(match[1].str());
}

// What fsck.fat reads from the boot sector: the data area begins with cluster 2. The type, label and volume ID
// as blkid reads them.
BootValues fsckFatValues(const std::string& image) {
  std::string text = runChecked({"fsck.fat", "-n", "-v", image});
  BootValues values{captured(text, R"((\d+) bytes per logical sector)"),
                    captured(text, R"((\d+) bytes per cluster)"),
                    captured(text, R"((\d+) data clusters)"),
                    captured(text, R"(Data area starts at byte (\d+))"),
                    2,
                    {},
                    {}};
  std::string version = blkidValue(image, "VERSION");
  std::string label = blkidValue(image, "LABEL");
  std::string serial = blkidValue(image, "UUID");
  values.extraJson = {{"fat_type", std::stoi(version.substr(3))}, {"volume_label", label},
                      {"volume_serial_number", serial}};
  values.extraText = {{"FAT type", version}, {"Serial number", serial}};
  if (!label.empty()) {
    values.extraText["Label"] = label;
  }
  return values;
}

// What ntfsinfo reads from the volume: NTFS counts clusters from byte 0, and the MFT's data starts at the
// cluster ntfsinfo gives. The serial number as blkid reads it.
BootValues ntfsinfoValues(const std::string& image) {
  std::string text = runChecked({"ntfsinfo", "-m", "-f", image});
  std::int64_t clusterSize = captured(text, R"(Cluster Size: (\d+))");
  std::int64_t mftCluster = captured(text, R"(LCN of Data Attribute for FILE_MFT: (\d+))");
  BootValues values{captured(text, R"(Sector Size: (\d+))"), clusterSize,
                    captured(text, R"(Volume Size in Clusters: (\d+))"), 0, 0, {}, {}};
  std::string label = blkidValue(image, "LABEL");
  std::string serial = blkidValue(image, "UUID");
  values.extraJson = {{"volume_label", label}, {"volume_serial_number", serial}, {"mft_cluster", mftCluster},
                      {"mft_offset", mftCluster * clusterSize}};
  values.extraText = {{"Serial number", serial},
                      {"MFT cluster", std::to_string(mftCluster)},
                      {"MFT offset", std::to_string(mftCluster * clusterSize)}};
  if (!label.empty()) {
    values.extraText["Label"] = label;
  }
  return values;
}

// What dump.exfat reads from the main boot sector: the cluster heap begins with cluster 0 of the header's count.
// The label and volume ID as blkid reads them, which the disk's table shows too.
BootValues dumpExfatValues(const std::string& image) {
  std::string text = runChecked({"dump.exfat", image});
  std::int64_t sectorSize = std::int64_t{1} << captured(text, R"(Sector Size Bits:\s+(\d+))");
  std::int64_t sectorsPerCluster = std::int64_t{1} << captured(text, R"(Sector per Cluster bits:\s+(\d+))");
  BootValues values{sectorSize, sectorSize * sectorsPerCluster, captured(text, R"(Cluster Count:\s+(\d+))"),
                    captured(text, R"(Cluster Heap Offset \(sector offset\):\s+(\d+))") * sectorSize, 0,
                    {}, {}};
  std::string label = blkidValue(image, "LABEL");
  std::string serial = blkidValue(image, "UUID");
  values.extraJson = {{"volume_label", label}, {"volume_serial_number", serial}};
  values.extraText = {{"Serial number", serial}};
  if (!label.empty()) {
    values.extraText["Label"] = label;
  }
  return values;
}

struct VolumeCase {
  const char* name;
  std::uint64_t sizeBytes;
  std::vector<std::string> mkfs;
  const char* fileSystem;
};

void PrintTo(const VolumeCase& row, std::ostream* out) { *out << row.name; }

constexpr std::uint64_t kMiB = 1024 * 1024;

const VolumeCase kVolumeCases[] = {
    {"FAT12", 4 * kMiB, {"mkfs.fat", "-F", "12", "{}"}, "FAT"},
    {"FAT16", 32 * kMiB, {"mkfs.fat", "-F", "16", "-s", "4", "-n", "QUARN DATA", "-i", "1234ABCD", "{}"}, "FAT"},
    {"FAT32", 64 * kMiB, {"mkfs.fat", "-F", "32", "-n", "BOOT", "{}"}, "FAT"},
    // Large enough for 65525 clusters, the fewest a FAT32 volume has by count, which blkid does not apply.
    {"FAT32Sectors4096", 512 * kMiB, {"mkfs.fat", "-F", "32", "-S", "4096", "{}"}, "FAT"},
    {"ExFAT", 64 * kMiB, {"mkfs.exfat", "-L", "Photos 2024", "{}"}, "exFAT"},
    {"ExFATClusters128K", 64 * kMiB, {"mkfs.exfat", "-c", "128K", "{}"}, "exFAT"},
    {"NTFS", 16 * kMiB, {"mkfs.ntfs", "--quiet", "--force", "--fast", "-L", "Windows Data", "{}"}, "NTFS"},
    {"NTFSClusters64K", 64 * kMiB, {"mkfs.ntfs", "--quiet", "--force", "--fast", "-c", "65536", "{}"}, "NTFS"},
};

// "Key: value" lines of the text form, the values without their unit.
std::map<std::string, std::string> fieldsOf(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::size_t colon = line.find(':');
    std::size_t value = line.find_first_not_of(' ', colon + 1);
    fields[line.substr(0, colon)] = line.substr(value, line.find(" bytes", value) - value);
  }
  return fields;
}

class BootSectorReport : public testing::TestWithParam<VolumeCase> {};

TEST_P(BootSectorReport, AgreesWithTheFileSystemsOwnTools) {
  const VolumeCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("volume.img");
  makeZeroFile(image, row.sizeBytes);
  writeLayout(image, "", {row.mkfs});
  std::string fileSystem = row.fileSystem;
  BootValues expected = fileSystem == "FAT"     ? fsckFatValues(image)
                        : fileSystem == "exFAT" ? dumpExfatValues(image)
                                                : ntfsinfoValues(image);

  OrderedJson doc = runToolJson({"--json", "--boot-sector", image});
  OrderedJson expectedDoc{{"path", image},
                          {"file_system", row.fileSystem},
                          {"sector_size", expected.sectorSize},
                          {"cluster_size", expected.clusterSize},
                          {"total_clusters", expected.totalClusters},
                          {"first_cluster_offset", expected.firstClusterOffset},
                          {"first_cluster_number", expected.firstClusterNumber}};
  expectedDoc.update(expected.extraJson);
  // Then, under the disk document's names, the label and identifier as blkid finds them, and last the schema's
  // version.
  expectedDoc["label"] = blkidValue(image, "LABEL");
  expectedDoc["uuid"] = blkidValue(image, "UUID");
  expectedDoc["schema_version"] = quarn::documents::kSchemaVersion;
  EXPECT_EQ(doc, expectedDoc);

  ProcessResult text = runTool({"--boot-sector", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::map<std::string, std::string> expectedText{
      {"Path", image},
      {"File system", row.fileSystem},
      {"Sector size", std::to_string(expected.sectorSize)},
      {"Cluster size", std::to_string(expected.clusterSize)},
      {"Clusters", std::to_string(expected.totalClusters)},
      {"First cluster offset", std::to_string(expected.firstClusterOffset)},
      {"First cluster number", std::to_string(expected.firstClusterNumber)},
  };
  expectedText.insert(expected.extraText.begin(), expected.extraText.end());
  EXPECT_EQ(fieldsOf(text.out), expectedText);

  // The same volume as logical partition 5 of a disk reads the same.
  std::string disk = scratch.file("disk.img");
  makeZeroFile(disk, 3 * kMiB + row.sizeBytes);
  writeLayout(disk,
              "label: dos\nstart=2048, size=1MiB, type=83\ntype=5\nsize=" + std::to_string(row.sizeBytes / 512) +
                  ", type=7\n",
              {});
  std::uint64_t logicalStart = sfdiskTable(disk)["partitions"][2]["start"];
  copyInto(disk, logicalStart * 512, image);
  expectedDoc["path"] = disk;
  EXPECT_EQ(runToolJson({"--json", "--boot-sector", "--partition", "5", disk}), expectedDoc);

  // The label and serial are the ones the disk's table shows for the partition; FAT's boot sector label is its own.
  OrderedJson layout = runToolJson({"--os", "--json", disk});
  for (const OrderedJson& extent : layout["mbr"]["extents"]) {
    if (extent.value("entry", 0u) == 5) {
      EXPECT_EQ(extent["label"], expectedDoc["label"]);
      EXPECT_EQ(extent["uuid"], expectedDoc["uuid"]);
      EXPECT_EQ(extent["uuid"], expectedDoc["volume_serial_number"]);
      if (fileSystem != "FAT") {
        EXPECT_EQ(extent["label"], expectedDoc["volume_label"]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, BootSectorReport, testing::ValuesIn(kVolumeCases),
                         [](const testing::TestParamInfo<VolumeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tool_test
