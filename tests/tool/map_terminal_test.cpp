// quarn-inspect --map: the bar under the table, drawn from images that sfdisk makes, read raw and as the system
// reports them, on a pipe and on a terminal.
#include "map_terminal.h"
#include "test_images.h"
#include "tool_process.h"

#include "support/sector_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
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

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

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

// More areas than a line has cells: the bar goes on over further lines, one cell an area, and has no scale line,
// which one line could not place.
TEST(TerminalMapText, WrapsABarWiderThanTheLine) {
  quarn_inspect::MapInput input{200, 512, {}};
  for (std::uint64_t block = 0; block < 200; block += 2) {
    input.extents.push_back(
        quarn_inspect::MapExtent{quarn_inspect::MapKind::Partition, block, 1, 0, "Linux", "Linux", {}});
  }
  std::ostringstream out;
  quarn_inspect::writeMapText(out, input, quarn_inspect::TerminalStyle{80, false});
  std::vector<std::string> lines = linesOf(out.str());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "1.2.3.4.5.6.7.8.9.a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.A.B.C.D.E.");
  EXPECT_EQ(lines[2].size(), 80u);
  EXPECT_EQ(lines[3], "*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.*.");
  EXPECT_EQ(lines[4], "Areas smaller than one cell are drawn one cell wide.");
}

// A name from the disk cannot reach the terminal as an escape sequence or a reordering control.
TEST(TerminalMapText, LegendShowsControlCharactersOfNamesAsQuestionMarks) {
  quarn_inspect::MapInput input{
      10, 512, {{quarn_inspect::MapKind::Partition, 0, 10, 1, "Linux", "Linux", "evil\x1b[2J\xE2\x80\xAEgnp"}}};
  std::ostringstream out;
  quarn_inspect::writeMapText(out, input, quarn_inspect::TerminalStyle{20, false});
  EXPECT_EQ(linesOf(out.str()).back(), "1  evil?[2J?gnp  5 KiB");
}

// A GPT of more used entries than the map draws: the table is still printed, then the map is refused with the
// reason, and so is the picture.
TEST(TerminalMapOptions, TooManyExtentsAreRefused) {
  quarn_test::GptDisk disk;
  disk.entryCount = 4224;
  disk.lengthBlocks = 8192;
  for (std::uint64_t entry = 0; entry <= quarn_inspect::kMaxMapExtents; ++entry) {
    disk.entries.push_back(quarn_test::usedGptEntry(2048 + entry, 2048 + entry, u"p", 1));
  }
  tavo::TBuffer<unsigned char> bytes = disk.image();
  ScratchDir scratch;
  std::string image = scratch.file("many.img");
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.getData()),
                                               static_cast<std::streamsize>(bytes.getUsedBytes()));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--map", image}, std::vector<std::string>{"--svg", scratch.file("many.svg"), image}}) {
    ProcessResult result = runTool(args);
    EXPECT_EQ(result.exitCode, 1) << args[0];
    EXPECT_NE(result.out.find("GPT table, disk id"), std::string::npos) << args[0];
    EXPECT_EQ(result.err, "quarn-inspect: the map draws at most 4096 extents; the default table holds more\n");
  }
}

TEST(TerminalMapOptions, MapIsNotTakenWithJson) {
  EXPECT_EQ(runTool({"--map", "--json", "disk.img"}).exitCode, 2);
}

}  // namespace
}  // namespace tool_test
