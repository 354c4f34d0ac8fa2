// quarn-inspect --map: the bar under the table, drawn from images that sfdisk makes, read raw and as the system
// reports them, on a pipe and on a terminal.
#include "map_terminal.h"
#include "map_text_fold.h"
#include "svg_report.h"
#include "terminal_text.h"
#include "test_images.h"
#include "tool_process.h"

#include "support/sector_builder.h"

#include <disk_layout/little_endian.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

constexpr const char* kDemoImageScript = QUARN_FIXTURES_DIR "/../../tools/quarn-inspect/make-demo-image.sh";

// Three primary partitions, the last an extended one with three logical drives, and free space at its end.
const char kLogicalDrivesScript[] =
    "label: dos\n"
    "start=2048, size=8MiB, type=c, bootable\n"
    "size=8MiB, type=7\n"
    "type=5\n"
    "size=8MiB, type=83\n"
    "size=8MiB, type=7\n"
    "size=8MiB, type=c\n";

// The lines from "Map:" on.
std::vector<std::string> mapOf(const std::string& output) {
  std::vector<std::string> lines = linesOf(output);
  std::vector<std::string> map;
  bool inMap = false;
  for (const std::string& line : lines) {
    inMap = inMap || line == "Map:";
    if (inMap) {
      map.push_back(line);
    }
  }
  return map;
}

// The map's lines with each folded line joined to the line it goes on from.
std::vector<std::string> unfolded(const std::vector<std::string>& map) {
  std::vector<std::string> lines;
  for (const std::string& line : map) {
    if (!lines.empty() && line.rfind("   ", 0) == 0) {
      lines.back() += " " + line.substr(line.find_first_not_of(' '));
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

// The lines of a map that would not fit a terminal of width cells.
std::vector<std::string> linesWiderThan(const std::vector<std::string>& map, std::size_t width) {
  std::vector<std::string> wide;
  for (const std::string& line : map) {
    if (quarn_inspect::displayWidth(line) > width) {
      wide.push_back(line);
    }
  }
  return wide;
}

// The map of image on a terminal of width columns, without colour.
std::vector<std::string> mapOnATerminal(const std::string& image, std::size_t width) {
  std::string command = "stty cols " + std::to_string(width) + "; exec '" + std::string(QUARN_INSPECT_PATH) +
                        "' --map '" + image + "'";
  ProcessResult result = runProcess({"env", "NO_COLOR=1", "script", "-qec", command, "/dev/null"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return mapOf(result.out);
}

struct MapCase {
  const char* name;
  bool demoImage;
  std::vector<std::string> options;
  std::vector<std::string> expectedMap;
};

void PrintTo(const MapCase& row, std::ostream* out) { *out << row.name; }

class TerminalMap : public testing::TestWithParam<MapCase> {};

TEST_P(TerminalMap, DrawsTheDefaultTableBelowIt) {
  const MapCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  if (row.demoImage) {
    runChecked({"sh", kDemoImageScript, image});
  } else {
    makeZeroFile(image, 64ull << 20);
    writeLayout(image, kLogicalDrivesScript, {});
  }
  std::vector<std::string> args = row.options;
  args.push_back("--map");
  args.push_back(image);
  ProcessResult result = runTool(args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(mapOf(result.out), row.expectedMap);
}

// 80 cells for 64 MiB: 8 MiB is 10 cells; the one-block structures and the unused blocks before 2048 take a cell.
// The system's layout shows each EBR ("#") and logical drive (5, 6, 7) inside the extended partition ("3").
INSTANTIATE_TEST_SUITE_P(
    Images, TerminalMap,
    testing::Values(
        MapCase{"GptWithFreeSpaceAtTheEnd",
                true,
                {},
                {"Map:", "#.1111111111111111111122222222222222222222222222222333333333333333333333333333.#",
                 "0                                                                         64 MiB",
                 "Areas smaller than one cell are drawn one cell wide.", "# table structures   . free space",
                 "1  EFI system  16 MiB", "2  Linux root  24 MiB", "3  Shared data  22 MiB"}},
        MapCase{"MbrRaw",
                false,
                {},
                {"Map:", "#.111111111122222222223333333333333333333333333333333333333333333333333333333333",
                 "0                                                                         64 MiB",
                 "Areas smaller than one cell are drawn one cell wide.", "# table structures   . free space",
                 "1  0x0c FAT32 (LBA)  8 MiB", "2  0x07 HPFS/NTFS/exFAT  8 MiB",
                 "3  0x05 Extended  47 MiB  (extended)"}},
        MapCase{"MbrFromTheSystem",
                false,
                {"--os"},
                {"Map:", "##.11111111112222222222#3555555555#3666666666#3777777777333333333333333333333333",
                 "0                                                                         64 MiB",
                 "Areas smaller than one cell are drawn one cell wide.", "# table structures   . free space",
                 "1  0x0c FAT32 (LBA)  8 MiB", "2  0x07 HPFS/NTFS/exFAT  8 MiB",
                 "3  0x05 Extended  47 MiB  (extended)", "5  0x83 Linux  8 MiB", "6  0x07 HPFS/NTFS/exFAT  8 MiB",
                 "7  0x0c FAT32 (LBA)  8 MiB"}}),
    [](const testing::TestParamInfo<MapCase>& row) { return std::string(row.param.name); });

// On a terminal the bar takes the terminal's width and colours its areas, unless NO_COLOR is set.
TEST(TerminalMapOnATerminal, TakesTheWidthAndColoursUnlessNoColor) {
  ScratchDir scratch;
  std::string image = scratch.file("demo.img");
  runChecked({"sh", kDemoImageScript, image});
  std::string command = "stty cols 100; exec '" + std::string(QUARN_INSPECT_PATH) + "' --map '" + image + "'";
  ProcessResult coloured = runProcess({"env", "-u", "NO_COLOR", "script", "-qec", command, "/dev/null"});
  ASSERT_EQ(coloured.exitCode, 0) << coloured.err;
  std::vector<std::string> map = mapOf(coloured.out);
  ASSERT_GE(map.size(), 2u);
  EXPECT_NE(map[1].find("\x1b[97;44m1111"), std::string::npos) << map[1];

  ProcessResult plain = runProcess({"env", "NO_COLOR=1", "script", "-qec", command, "/dev/null"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  map = mapOf(plain.out);
  ASSERT_GE(map.size(), 2u);
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(map[1].size(), 100u) << map[1];
}

constexpr const char* kMergedLine = "+  too small for a cell each, merged: ";

// A 10 TiB GPT of 127 partitions of 1 MiB and one of the rest, on an 80-column pipe: the small ones share one
// merged cell that the legend explains, as do the free space and the table structures at the end; the large one
// takes the rest of the bar, and the scale line stays.
TEST(TerminalMapWide, ManySmallPartitionsOnAHugeDiskShareAMergedCell) {
  ScratchDir scratch;
  std::string image = scratch.file("wide.img");
  makeZeroFile(image, 10ull << 40);
  std::string script = "label: gpt\n";
  for (int partition = 0; partition < 127; ++partition) {
    script += "size=1MiB\n";
  }
  writeLayout(image, script + "size=+\n", {});
  ProcessResult result = runTool({"--map", image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(mapOf(result.out),
            (std::vector<std::string>{"Map:", "+" + std::string(78, '*') + "+",
                                      "0" + std::string(73, ' ') + "10 TiB",
                                      "Areas smaller than one cell are drawn one cell wide.",
                                      "*  #128  Linux filesystem  10.0 TiB",
                                      std::string(kMergedLine) + "partitions 1-127, table structures, free",
                                      "   space"}));
}

// The partition numbers the legend lines give: a digit key's, a letter key's "#N", and the merged line's list
// ("partitions 8, 10, 12-18, table structures").
std::vector<unsigned> legendNumbers(const std::vector<std::string>& legend) {
  std::vector<unsigned> numbers;
  for (const std::string& line : unfolded(legend)) {
    if (line.rfind(kMergedLine, 0) == 0) {
      std::string partitions = line.substr(std::string(kMergedLine).size());
      std::istringstream list(partitions.substr(partitions.find(' ') + 1));
      for (std::string item; std::getline(list >> std::ws, item, ',') && std::isdigit(item[0]);) {
        std::size_t dash = item.find('-');
        unsigned last = static_cast<unsigned>(std::stoul(item.substr(dash == std::string::npos ? 0 : dash + 1)));
        for (unsigned number = static_cast<unsigned>(std::stoul(item)); number <= last; ++number) {
          numbers.push_back(number);
        }
      }
    } else if (line.size() > 3 && line.compare(1, 2, "  ") == 0 && line[0] != '#' && line[0] != '>') {
      numbers.push_back(std::isdigit(line[0]) ? static_cast<unsigned>(line[0] - '0')
                                              : static_cast<unsigned>(std::stoul(line.substr(line.find('#') + 1))));
    }
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The system's layout of 56 logical partitions, each behind its EBR, is three times as many areas as 80 cells:
// the bar stays one line over its scale, and the legend gives every partition once, by its key or by its number
// among the merged ones.
TEST(TerminalMapWide, LogicalPartitionsOutnumberingTheCellsFitTheLine) {
  ScratchDir scratch;
  std::string image = scratch.file("logical.img");
  makeZeroFile(image, 128ull << 20);
  std::string script = "label: dos\nsize=1MiB, type=83\ntype=5\n";
  std::vector<unsigned> expected{1, 2};
  for (unsigned partition = 5; partition <= 60; ++partition) {
    script += "size=1MiB, type=83\n";
    expected.push_back(partition);
  }
  writeLayout(image, script, {});
  ProcessResult result = runTool({"--os", "--map", image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> map = mapOf(result.out);
  ASSERT_GE(map.size(), 3u);
  EXPECT_EQ(map[1].size(), 80u) << map[1];
  EXPECT_EQ(map[2], "0" + std::string(72, ' ') + "128 MiB");
  EXPECT_EQ(legendNumbers(std::vector<std::string>(map.begin() + 3, map.end())), expected) << result.out;
}

// 128 named partitions made by sgdisk, on an 80-column pipe and on terminals narrower and wider: the legend's
// lines fold to the width, and still give every partition once.
TEST(TerminalMapWide, LegendLinesOfA128PartitionGptFitTheWidth) {
  ScratchDir scratch;
  std::string image = scratch.file("gpt128.img");
  makeZeroFile(image, 160ull << 20);
  std::vector<std::string> sgdisk{"sgdisk"};
  std::vector<unsigned> expected;
  for (unsigned partition = 1; partition <= 128; ++partition) {
    std::string number = std::to_string(partition);
    sgdisk.insert(sgdisk.end(), {"-n", number + ":0:+1M", "-c", number + ":Archive volume " + number + " of the set"});
    expected.push_back(partition);
  }
  sgdisk.push_back("{}");
  writeLayout(image, "", {sgdisk});
  ProcessResult pipe = runTool({"--map", image});
  ASSERT_EQ(pipe.exitCode, 0) << pipe.err;
  for (std::size_t width : {std::size_t{0}, std::size_t{20}, std::size_t{40}, std::size_t{132}}) {
    SCOPED_TRACE(width);
    std::vector<std::string> map = width == 0 ? mapOf(pipe.out) : mapOnATerminal(image, width);
    width = width == 0 ? 80 : width;
    ASSERT_GE(map.size(), 3u);
    EXPECT_EQ(map[1].size(), width) << map[1];
    EXPECT_EQ(linesWiderThan(map, width), std::vector<std::string>{});
    EXPECT_EQ(legendNumbers(std::vector<std::string>(map.begin() + 3, map.end())), expected);
  }
}

// Below 20 columns the map says so in lines that fit, and draws no bar a terminal would wrap.
TEST(TerminalMapWide, NarrowTerminalGetsNoBar) {
  ScratchDir scratch;
  std::string image = scratch.file("demo.img");
  runChecked({"sh", kDemoImageScript, image});
  for (std::size_t width : {std::size_t{12}, std::size_t{19}}) {
    SCOPED_TRACE(width);
    std::vector<std::string> map = mapOnATerminal(image, width);
    EXPECT_EQ(linesWiderThan(map, width), std::vector<std::string>{});
    std::string said;
    for (std::size_t line = 1; line < map.size(); ++line) {
      said += (said.empty() ? "" : " ") + map[line];
    }
    EXPECT_EQ(said, "The terminal is too narrow for the map (" + std::to_string(width) + " columns; it needs 20).");
  }
  std::vector<std::string> narrowest = mapOnATerminal(image, 20);
  ASSERT_GE(narrowest.size(), 2u);
  EXPECT_EQ(narrowest[1], "#.1111222222333333.#");
}

// Rewrites an MBR slot's first block and block count: sfdisk writes no overlapping entries.
void rewriteMbrEntry(const std::string& image, unsigned slot, std::uint32_t firstBlock, std::uint32_t blockCount) {
  unsigned char fields[8];
  disk_layout::le::store32(fields, firstBlock);
  disk_layout::le::store32(fields + 4, blockCount);
  std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(446 + 16 * slot + 8);
  file.write(reinterpret_cast<const char*>(fields), sizeof fields);
  ASSERT_TRUE(file) << image;
}

struct MbrEntryFields {
  unsigned slot;
  std::uint32_t firstBlock;
  std::uint32_t blockCount;
};

struct DamagedTableCase {
  const char* name;
  std::string sfdiskScript;
  std::vector<MbrEntryFields> rewritten;
  // The image's size after sfdisk, cut as a copy to a smaller disk cuts it.
  std::uint64_t imageBytes;
  std::vector<std::string> expectedMap;
  // The picture's last legend rows, which say the same, and whether it marks the bar's end.
  std::vector<std::string> svgNotes;
  bool svgMarked;
};

void PrintTo(const DamagedTableCase& row, std::ostream* out) { *out << row.name; }

class TerminalMapDamaged : public testing::TestWithParam<DamagedTableCase> {};

TEST_P(TerminalMapDamaged, SaysWhatTheBarCannotShow) {
  const DamagedTableCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("damaged.img");
  makeZeroFile(image, 64ull << 20);
  writeLayout(image, row.sfdiskScript, {});
  for (const MbrEntryFields& entry : row.rewritten) {
    rewriteMbrEntry(image, entry.slot, entry.firstBlock, entry.blockCount);
  }
  std::filesystem::resize_file(image, row.imageBytes);
  std::string svg = scratch.file("damaged.svg");
  ProcessResult result = runTool({"--map", "--svg", svg, image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(mapOf(result.out), row.expectedMap);
  std::vector<std::string> notes;
  for (std::size_t last = row.svgNotes.size(); last > 0; --last) {
    notes.push_back(runChecked({"xmllint", "--xpath",
                                "string(//*[@id='legend']/*[local-name()='text'][last() - " +
                                    std::to_string(last - 1) + "])",
                                svg}));
    notes.back().pop_back();
  }
  EXPECT_EQ(notes, row.svgNotes);
  EXPECT_EQ(runChecked({"xmllint", "--xpath", "count(//*[@id='past-end-mark'])", svg}), row.svgMarked ? "1\n" : "0\n");
}

// 80 cells for 64 MiB, or 24 MiB where the image is cut: a copied entry is hidden under the one it copies, and one
// over the MBR under the MBR's own area; the partition the cut ends is drawn to the bar's end, marked there, and
// the one past the cut is not drawn. The picture says the same in its legend and marks its bar's end.
INSTANTIATE_TEST_SUITE_P(
    Images, TerminalMapDamaged,
    testing::Values(
        DamagedTableCase{"CopiedEntryAndOneOverTheMbr",
                         "label: dos\nstart=2048, size=16MiB, type=83\nsize=8MiB, type=7\nsize=8MiB, type=c\n"
                         "size=8MiB, type=c\n",
                         {{1, 2048, 32768}, {3, 0, 1}},
                         64ull << 20,
                         {"Map:", "#.11111111111111111111..........3333333333......................................",
                          "0                                                                         64 MiB",
                          "Areas smaller than one cell are drawn one cell wide.", "# table structures   . free space",
                          "1  0x83 Linux  16 MiB", "3  0x0c FAT32 (LBA)  8 MiB",
                          "Not drawn, hidden under partition 1: partition 2",
                          "Not drawn, hidden under table structures: partition 4"},
                         {"not drawn, hidden under partition 1: partition 2",
                          "not drawn, hidden under table structures: partition 4"},
                         false},
        DamagedTableCase{"ImageCutShort",
                         "label: dos\nstart=2048, size=16MiB, type=83\nsize=16MiB, type=7\nsize=8MiB, type=c\n",
                         {},
                         24ull << 20,
                         {"Map:", "#...111111111111111111111111111111111111111111111111111112222222222222222222222>",
                          "0                                                                         24 MiB",
                          "Areas smaller than one cell are drawn one cell wide.", "# table structures   . free space",
                          "1  0x83 Linux  16 MiB", "2  0x07 HPFS/NTFS/exFAT  16 MiB",
                          ">  runs past the disk's end, drawn up to it: partition 2",
                          "Not drawn, past the disk's end: partition 3"},
                         {"runs past the disk's end, drawn up to it: partition 2",
                          "not drawn, past the disk's end: partition 3"},
                         true}),
    [](const testing::TestParamInfo<DamagedTableCase>& row) { return std::string(row.param.name); });

// A GPT of more used entries than the bar has pixels or cells: the table, then a map that merges what falls under
// one cell, and a picture whose size follows its width, not the table.
TEST(TerminalMapOptions, ThousandsOfExtentsAreDrawnMerged) {
  quarn_test::GptDisk disk;
  disk.entryCount = 4224;
  disk.lengthBlocks = 8192;
  for (std::uint64_t entry = 0; entry < 4200; ++entry) {
    disk.entries.push_back(quarn_test::usedGptEntry(2048 + entry, 2048 + entry, u"p", 1));
  }
  tavo::TBuffer<unsigned char> bytes = disk.image();
  ScratchDir scratch;
  std::string image = scratch.file("many.img");
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.getData()),
                                               static_cast<std::streamsize>(bytes.getUsedBytes()));
  std::string svg = scratch.file("many.svg");
  ProcessResult result = runTool({"--map", "--svg", svg, image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> map = mapOf(result.out);
  ASSERT_GE(map.size(), 3u);
  EXPECT_EQ(map[1].size(), 80u);
  EXPECT_EQ(map.back(), std::string(kMergedLine) + "partitions 1-4200");
  EXPECT_LE(std::stoul(runChecked({"xmllint", "--xpath", "count(//*[@class='area'])", svg})),
            quarn_inspect::kSvgBarWidth / quarn_inspect::kSvgMinimumAreaWidth);
  EXPECT_EQ(runChecked({"xmllint", "--xpath", "string(//*[@id='legend']/*[local-name()='text'][last()])", svg}),
            "too small for 3 px each, merged: partitions 1-4200\n");
  // The bar's areas and a legend row each: a few dozen kilobytes, where a row per partition would be a megabyte.
  EXPECT_LT(std::filesystem::file_size(svg), 128u * 1024);
}

TEST(TerminalMapOptions, MapIsNotTakenWithJson) {
  EXPECT_EQ(runTool({"--map", "--json", "disk.img"}).exitCode, 2);
}

}  // namespace
}  // namespace tool_test
