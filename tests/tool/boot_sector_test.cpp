// quarn-inspect --boot-sector on volumes made by mkfs.fat and mkfs.exfat, checked against fsck.fat and dump.exfat.
#include "test_images.h"
#include "tool_process.h"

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
};

std::int64_t captured(const std::string& text, const char* pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) {
    throw std::runtime_error(std::string("no match for ") + pattern + " in:\n" + text);
  }
  return std::stoll(match[1].str());
}

// What fsck.fat reads from the boot sector: the data area begins with cluster 2.
BootValues fsckFatValues(const std::string& image) {
  std::string text = runChecked({"fsck.fat", "-n", "-v", image});
  return {captured(text, R"((\d+) bytes per logical sector)"), captured(text, R"((\d+) bytes per cluster)"),
          captured(text, R"((\d+) data clusters)"), captured(text, R"(Data area starts at byte (\d+))"), 2};
}

// What dump.exfat reads from the main boot sector: the cluster heap begins with cluster 0 of the header's count.
BootValues dumpExfatValues(const std::string& image) {
  std::string text = runChecked({"dump.exfat", image});
  std::int64_t sectorSize = std::int64_t{1} << captured(text, R"(Sector Size Bits:\s+(\d+))");
  std::int64_t sectorsPerCluster = std::int64_t{1} << captured(text, R"(Sector per Cluster bits:\s+(\d+))");
  return {sectorSize, sectorSize * sectorsPerCluster, captured(text, R"(Cluster Count:\s+(\d+))"),
          captured(text, R"(Cluster Heap Offset \(sector offset\):\s+(\d+))") * sectorSize, 0};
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
    {"FAT16", 32 * kMiB, {"mkfs.fat", "-F", "16", "-s", "4", "{}"}, "FAT"},
    {"FAT32", 64 * kMiB, {"mkfs.fat", "-F", "32", "{}"}, "FAT"},
    {"FAT32Sectors4096", 256 * kMiB, {"mkfs.fat", "-F", "32", "-S", "4096", "{}"}, "FAT"},
    {"ExFAT", 64 * kMiB, {"mkfs.exfat", "{}"}, "exFAT"},
    {"ExFATClusters128K", 64 * kMiB, {"mkfs.exfat", "-c", "128K", "{}"}, "exFAT"},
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
  BootValues expected = std::string(row.fileSystem) == "FAT" ? fsckFatValues(image) : dumpExfatValues(image);

  OrderedJson doc = runToolJson({"--json", "--boot-sector", image});
  EXPECT_EQ(doc, (OrderedJson{{"path", image},
                              {"file_system", row.fileSystem},
                              {"sector_size", expected.sectorSize},
                              {"cluster_size", expected.clusterSize},
                              {"total_clusters", expected.totalClusters},
                              {"first_cluster_offset", expected.firstClusterOffset},
                              {"first_cluster_number", expected.firstClusterNumber}}));

  ProcessResult text = runTool({"--boot-sector", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(fieldsOf(text.out), (std::map<std::string, std::string>{
                                    {"Path", image},
                                    {"File system", row.fileSystem},
                                    {"Sector size", std::to_string(expected.sectorSize)},
                                    {"Cluster size", std::to_string(expected.clusterSize)},
                                    {"Clusters", std::to_string(expected.totalClusters)},
                                    {"First cluster offset", std::to_string(expected.firstClusterOffset)},
                                    {"First cluster number", std::to_string(expected.firstClusterNumber)},
                                }));
}

INSTANTIATE_TEST_SUITE_P(Volumes, BootSectorReport, testing::ValuesIn(kVolumeCases),
                         [](const testing::TestParamInfo<VolumeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tool_test
