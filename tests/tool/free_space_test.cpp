// quarn-inspect's free space: the runs of a disk that no extent of its default table covers, as rows of the text
// table among the others and as extents of kind "free" after a table's own in the JSON document.
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;
using Runs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

constexpr std::uint64_t kImageBytes = 32ull * 1024 * 1024;
constexpr std::uint64_t kDiskBlocks = kImageBytes / 512;

const char kExtendedScript[] =
    "label: dos\n"
    "start=2048, size=4MiB, type=83\n"
    "start=20480, size=8MiB, type=5\n"
    "start=22528, size=2MiB, type=83\n";

struct FreeCase {
  const char* name;
  std::string sfdiskScript;
  std::vector<std::vector<std::string>> commands;
  std::vector<std::string> options;
  // The free runs of the default table as {start, length}, ascending.
  Runs free;
};

void PrintTo(const FreeCase& row, std::ostream* out) { *out << row.name; }

const FreeCase kFreeCases[] = {
    // Between the GPT areas and the partitions; the alternate area takes the disk's last 33 blocks.
    {"GPTWithAGap",
     "",
     {{"sgdisk", "-n", "1:2048:+4M", "-n", "2:16384:+4M", "{}"}},
     {},
     {{34, 2014}, {10240, 6144}, {24576, kDiskBlocks - 33 - 24576}}},
    // The extended partition covers the blocks its logical partitions leave.
    {"MBRWithAnExtendedPartition", kExtendedScript, {}, {}, {{1, 2047}, {10240, 10240}, {36864, kDiskBlocks - 36864}}},
    // The system's view keeps blocks 1 to 62 as unclaimed table extents: the free run begins after them.
    {"MBRFromTheSystem",
     kExtendedScript,
     {},
     {"--os"},
     {{63, 1985}, {10240, 10240}, {36864, kDiskBlocks - 36864}}},
    {"MBRPartitionFillingTheDisk", "label: dos\nstart=1, type=83\n", {}, {}, {}},
    // The GPT is the default: its free runs are listed, the hybrid MBR's table has none.
    {"HybridMBR",
     "",
     {{"sgdisk", "-n", "1:2048:+8M", "-n", "2:0:+8M", "{}"}, {"sgdisk", "-h", "1:2", "{}"}},
     {},
     {{34, 2014}, {34816, kDiskBlocks - 33 - 34816}}},
};

class FreeSpace : public testing::TestWithParam<FreeCase> {};

// The free rows of the text table that follows the line starting with title: {start, length} from START and END.
Runs freeRowsAfter(const std::string& text, const std::string& title, std::vector<std::uint64_t>& starts) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && line.rfind(title, 0) != 0) {
  }
  Runs rows;
  std::getline(lines, line);
  std::size_t startEnd = line.find("START") + 5;
  // The rows end at the blank line after them, or at the note on an extended partition that follows them.
  for (; std::getline(lines, line) && !line.empty() && line.rfind("Extended partition at block ", 0) != 0;) {
    std::string beforeEnd = line.substr(0, startEnd);
    starts.push_back(std::stoull(beforeEnd.substr(beforeEnd.find_last_of(' ') + 1)));
    std::istringstream cells(line);
    std::string kind;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    if (cells >> kind >> start >> end && kind == "free") {
      rows.emplace_back(start, end - start + 1);
    }
  }
  return rows;
}

TEST_P(FreeSpace, ListsTheRunsNoExtentCovers) {
  const FreeCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  makeZeroFile(image, kImageBytes);
  writeLayout(image, row.sfdiskScript, row.commands);

  std::vector<std::string> args = row.options;
  args.insert(args.end(), {"--json", "--no-probe", image});
  OrderedJson doc = runToolJson(args);
  std::string defaultTable = doc["default"];
  for (const char* name : {"mbr", "gpt"}) {
    if (doc[name].is_null()) {
      continue;
    }
    Runs free;
    std::uint64_t lastStart = 0;
    for (const OrderedJson& extent : doc[name]["extents"]) {
      EXPECT_GE(extent["start"].get<std::uint64_t>(), lastStart) << "extents come by start: " << extent.dump();
      lastStart = extent["start"];
      if (extent["kind"] != "free") {
        continue;
      }
      EXPECT_EQ(extent, (OrderedJson{{"kind", "free"},
                                     {"start", extent["start"]},
                                     {"length", extent["length"]},
                                     {"block_size", 512}}));
      free.emplace_back(extent["start"], extent["length"]);
    }
    EXPECT_EQ(free, name == defaultTable ? row.free : Runs()) << name;
  }

  args = row.options;
  args.insert(args.end(), {"--no-probe", image});
  ProcessResult text = runTool(args);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::vector<std::uint64_t> starts;
  EXPECT_EQ(freeRowsAfter(text.out, defaultTable == "gpt" ? "GPT table" : "MBR table", starts), row.free)
      << text.out;
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end())) << text.out;
  if (defaultTable == "gpt" && !doc["mbr"].is_null()) {
    std::vector<std::uint64_t> mbrStarts;
    EXPECT_EQ(freeRowsAfter(text.out, "MBR table", mbrStarts), Runs()) << text.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FreeSpace, testing::ValuesIn(kFreeCases),
                         [](const testing::TestParamInfo<FreeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tool_test
