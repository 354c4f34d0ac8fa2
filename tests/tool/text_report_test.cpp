// quarn-inspect's human table: one aligned row per extent, with type names, flags and partition names.
#include "test_images.h"
#include "support/sector_builder.h"
#include "tool_process.h"

#include <quarn/version.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {
namespace {

// The rows of the table that follows the line starting with title, headings first.
std::vector<std::string> tableAfter(const std::vector<std::string>& lines, const std::string& title) {
  std::vector<std::string> rows;
  std::size_t line = 0;
  while (line < lines.size() && lines[line].rfind(title, 0) != 0) {
    ++line;
  }
  for (++line; line < lines.size() && !lines[line].empty(); ++line) {
    rows.push_back(lines[line]);
  }
  return rows;
}

struct ExpectedRow {
  std::string start;
  std::string end;
  std::string type;
  std::string flags;
  std::string name;
};

// size characters from column on; rows end with their last cell that is not empty.
std::string cellAt(const std::string& row, std::size_t column, std::size_t size) {
  return row.size() > column ? row.substr(column, size) : std::string();
}

// Each partition row holds its cells under the headings: numbers ending where their heading ends, text starting
// where its heading starts.
void expectPartitionRows(const std::vector<std::string>& table, const std::vector<ExpectedRow>& expected) {
  ASSERT_FALSE(table.empty());
  const std::string& headings = table[0];
  std::size_t startEnd = headings.find("START") + 5;
  std::size_t endEnd = headings.find(" END") + 4;
  std::size_t typeColumn = headings.find("TYPE");
  std::size_t flagsColumn = headings.find("FLAGS");
  std::size_t nameColumn = headings.find("NAME");
  // The name ends where the probe's findings begin.
  std::size_t nameEnd = headings.find("FILE SYSTEM");
  std::vector<std::string> rows;
  for (std::size_t row = 1; row < table.size(); ++row) {
    if (table[row].rfind("partition ", 0) == 0) {
      rows.push_back(table[row]);
    }
  }
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& row = rows[i];
    SCOPED_TRACE(row);
    EXPECT_EQ(row.substr(startEnd - expected[i].start.size(), expected[i].start.size() + 1), expected[i].start + " ");
    EXPECT_EQ(row.substr(endEnd - expected[i].end.size(), expected[i].end.size() + 1), expected[i].end + " ");
    EXPECT_EQ(cellAt(row, typeColumn, expected[i].type.size()), expected[i].type);
    EXPECT_EQ(cellAt(row, flagsColumn, expected[i].flags.size()), expected[i].flags);
    std::string name = row.size() > nameColumn ? row.substr(nameColumn, nameEnd - nameColumn) : std::string();
    EXPECT_EQ(name.erase(name.find_last_not_of(' ') + 1), expected[i].name);
  }
}

TEST(TextReport, ShowsTheDemoImageWithTypeNamesAndPartitionNames) {
  ScratchDir scratch;
  std::string image = scratch.file("demo.img");
  std::filesystem::path script =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "tools" / "quarn-inspect" / "make-demo-image.sh";
  runChecked({script.lexically_normal().string(), image});
  ProcessResult result = runTool({image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> lines = linesOf(result.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Path:      " + image);
  EXPECT_EQ(lines[1], "Reader:    raw");
  EXPECT_EQ(lines[2], "Geometry:  131072 blocks of 512 bytes (64.0 MiB)");
  EXPECT_EQ(lines[3], "Default:   GPT");
  EXPECT_EQ(tableAfter(lines, "MBR table"), std::vector<std::string>());
  std::vector<std::string> gpt = tableAfter(lines, "GPT table, disk id ");
  expectPartitionRows(gpt, {
      {"2048", "34815", "C12A7328-F81F-11D2-BA4B-00A0C93EC93B EFI System", "", "EFI system"},
      {"34816", "83967", "0FC63DAF-8483-4772-8E79-3D69D8477DE4 Linux filesystem", "", "Linux root"},
      {"83968", "129023", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 Microsoft basic data", "", "Shared data"},
  });
  EXPECT_EQ(gpt[1], "table              0      33      34    17.0 KiB");
  EXPECT_EQ(gpt[2], "free              34    2047    2014  1007.0 KiB");
  // Each entry's number and GUID as sfdisk lists them; the free run before the alternate GPT area ends the rows.
  std::vector<nlohmann::ordered_json> listed = sfdiskTable(image)["partitions"];
  ASSERT_EQ(gpt.size(), 3 + listed.size() + 2);
  EXPECT_EQ(gpt[3 + listed.size()], "free          129024  131038    2015  1007.5 KiB");
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string& row = gpt[3 + i];
    EXPECT_EQ(row.substr(gpt[0].find(" # ") + 1, 2), std::to_string(i + 1) + " ") << row;
    EXPECT_EQ(row.substr(gpt[0].find("GUID"), 36), listed[i]["uuid"]) << row;
  }
}

TEST(TextReport, ShowsMBRTypeBytesWithTheirNamesAndFlags) {
  ScratchDir scratch;
  std::string image = scratch.file("mbr.img");
  makeZeroFile(image, 16 * 1024 * 1024);
  writeLayout(image,
              "label: dos\n"
              "label-id: 0x0000abcd\n"
              "start=2048, size=4MiB, type=c, bootable\n"
              "size=4MiB, type=17\n"
              "type=f\n",
              {});
  ProcessResult result = runTool({image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> lines = linesOf(result.out);
  EXPECT_EQ(lines[3], "Default:   MBR");
  // The signature in its 8 hex digits, as sfdisk gives it.
  EXPECT_EQ(lines[4], std::string("Version:   quarn-inspect ") + QUARN_VERSION_STRING);
  EXPECT_EQ(lines[6], "MBR table, signature " + sfdiskTable(image)["id"].get<std::string>() + ":");
  // The JSON field keeps the library's text, as scripts read it.
  EXPECT_EQ(runToolJson({"--json", image})["mbr"]["signature"], "abcd");
  expectPartitionRows(tableAfter(lines, "MBR table, signature "), {
      {"2048", "10239", "0x0c FAT32 (LBA)", "boot", ""},
      {"10240", "18431", "0x17 Hidden HPFS/NTFS", "hidden", ""},
      {"18432", "32767", "0x0f Extended (LBA)", "container", ""},
  });
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Extended partition at block 18432: --os reads its logical partitions."),
            lines.end());
  EXPECT_EQ(linesOf(result.out).back(), "GPT table: none");
}

// A name from a hostile disk must not drive the terminal: the C1 control U+009B opens an escape sequence on some.
TEST(TextReport, ShowsControlCharactersInNamesAsQuestionMarks) {
  ScratchDir scratch;
  std::string image = scratch.file("names.img");
  makeZeroFile(image, 8 * 1024 * 1024);
  writeLayout(image, "label: gpt\nsize=1MiB, name=\"a\xc2\x9b[31mb\x7f" "c\"\n", {});
  // Without the probe's columns the name ends the row.
  ProcessResult result = runTool({"--no-probe", image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> gpt = tableAfter(linesOf(result.out), "GPT table, disk id ");
  auto row = std::find_if(gpt.begin(), gpt.end(),
                          [](const std::string& line) { return line.rfind("partition", 0) == 0; });
  ASSERT_NE(row, gpt.end());
  EXPECT_EQ(row->substr(gpt[0].find("NAME")), "a?[31mb?c");
}

// Format characters and separators reorder or break what a terminal shows: U+202E shows "\u202egnp.exe" as
// "exe.png". The table shows each as "?"; the JSON document keeps the exact name.
TEST(TextReport, ShowsFormatCharactersAndSeparatorsInNamesAsQuestionMarks) {
  const std::vector<std::pair<std::string, std::string>> names{
      {"a\u202egnp.exe", "a?gnp.exe"}, {"line\u2028break", "line?break"}, {"para\u2029graph", "para?graph"},
      {"zero\u200bwidth", "zero?width"}, {"isolate\u2067x\u2069", "isolate?x?"}, {"bom\ufeff", "bom?"},
      {"caf\u00e9 \u65e5\u672c", "caf\u00e9 \u65e5\u672c"}};
  ScratchDir scratch;
  std::string image = scratch.file("names.img");
  makeZeroFile(image, 16 * 1024 * 1024);
  std::string script = "label: gpt\n";
  for (const auto& name : names) {
    script += "size=1MiB, name=\"" + name.first + "\"\n";
  }
  writeLayout(image, script, {});
  ProcessResult result = runTool({image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<ExpectedRow> shownRows;
  for (const auto& name : names) {
    std::size_t index = shownRows.size();
    shownRows.push_back({std::to_string(2048 * (index + 1)), std::to_string(2048 * (index + 2) - 1), "", "",
                         name.second});
  }
  expectPartitionRows(tableAfter(linesOf(result.out), "GPT table, disk id "), shownRows);
  std::vector<std::string> exactNames;
  nlohmann::ordered_json document = runToolJson({"--json", image});
  for (const auto& partition : partitionsOf(document["gpt"])) {
    exactNames.push_back(partition["gpt_name"]);
  }
  ASSERT_EQ(exactNames.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(exactNames[i], names[i].first);
  }
}

// A path may carry what a name may: the "Path:" line and the messages show those characters as escapes.
TEST(TextReport, ShowsControlAndFormatCharactersInPathsAsEscapes) {
  ScratchDir scratch;
  std::string image = scratch.file("disk\x1b[2J\u202e.img");
  makeZeroFile(image, 8 * 1024 * 1024);
  writeLayout(image, "label: gpt\nsize=1MiB\n", {});
  std::string shown = scratch.file("disk\\x1b[2J\\u202e.img");
  ProcessResult result = runTool({image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(linesOf(result.out)[0], "Path:      " + shown);

  ProcessResult missing = runTool({image + "\u009bmissing"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find(shown + "\\u009bmissing"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
}

// An entry may end at the last block a 64-bit number names: its inclusive end must not wrap around to 0.
TEST(TextReport, ShowsTheEndOfAnEntryReachingTheLastBlockNumber) {
  quarn_test::GptDisk disk;
  disk.entries.push_back(quarn_test::usedGptEntry(1, UINT64_MAX, u"huge"));
  ScratchDir scratch;
  std::string image = scratch.file("huge.img");
  tavo::TBuffer<unsigned char> bytes = disk.image();
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.getData()), bytes.getUsed());
  ProcessResult result = runTool({image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  expectPartitionRows(tableAfter(linesOf(result.out), "GPT table, disk id "),
                      {{"1", "18446744073709551615", "", "", "huge"}});
}

// Bits 0 to 2 have one meaning on every entry; 60, 62 and 63 only on a basic data partition, and bit 0 is not
// "hidden". sfdisk writes the bits by the names its own listing uses. The JSON document lists the same names.
TEST(TextReport, NamesGPTAttributeBitsByWhatTheTypeGivesThem) {
  ScratchDir scratch;
  std::string image = scratch.file("attributes.img");
  makeZeroFile(image, 16 * 1024 * 1024);
  writeLayout(image,
              "label: gpt\n"
              "size=1MiB, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, attrs=\"RequiredPartition\"\n"
              "size=1MiB, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, attrs=\"LegacyBIOSBootable GUID:63\"\n"
              "size=1MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, attrs=\"GUID:60 GUID:62 GUID:63\"\n"
              "size=1MiB, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, attrs=\"NoBlockIOProtocol GUID:48 GUID:62\"\n",
              {});
  ProcessResult result = runTool({image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  expectPartitionRows(tableAfter(linesOf(result.out), "GPT table, disk id "),
                      {
                          {"2048", "4095", "C12A7328", "RequiredPartition", ""},
                          {"4096", "6143", "0FC63DAF", "LegacyBIOSBootable,GUID:63", ""},
                          {"6144", "8191", "EBD0A0A2", "read-only,hidden,no-automount", ""},
                          {"8192", "10239", "0FC63DAF", "NoBlockIOProtocol,GUID:48,GUID:62", ""},
                      });
  std::vector<nlohmann::ordered_json> partitions = partitionsOf(runToolJson({"--json", image})["gpt"]);
  ASSERT_EQ(partitions.size(), 4u);
  const std::vector<std::vector<std::string>> expected{{"RequiredPartition"},
                                                       {"LegacyBIOSBootable", "GUID:63"},
                                                       {"read-only", "hidden", "no-automount"},
                                                       {"NoBlockIOProtocol", "GUID:48", "GUID:62"}};
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    EXPECT_EQ(partitions[i]["gpt_attributes"], expected[i]) << partitions[i].dump();
  }
}

// The rows follow the disk, not the slots: sfdisk writes these entries in the slots in reverse order.
TEST(TextReport, ListsRowsByTheirStart) {
  ScratchDir scratch;
  std::string image = scratch.file("reversed.img");
  makeZeroFile(image, 16 * 1024 * 1024);
  writeLayout(image, "label: dos\nstart=20480, size=4MiB, type=83\nstart=2048, size=4MiB, type=c\n", {});
  ProcessResult result = runTool({image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> mbr = tableAfter(linesOf(result.out), "MBR table, signature ");
  // The MBR sector, then the partitions with the free runs before, between and after them.
  ASSERT_EQ(mbr.size(), 7u);
  EXPECT_EQ(mbr[1].rfind("table ", 0), 0u) << mbr[1];
  EXPECT_EQ(mbr[2].rfind("free ", 0), 0u) << mbr[2];
  expectPartitionRows(mbr, {{"2048", "10239", "0x0c", "", ""}, {"20480", "28671", "0x83", "", ""}});
}

// More rows than the table keeps between its two walks: those made again are aligned under the same headings, at
// widths that only they reach.
TEST(TextReport, AlignsRowsBeyondThoseKeptBetweenTheWalks) {
  const int partitions = 300;
  ScratchDir scratch;
  std::string image = scratch.file("many.img");
  makeZeroFile(image, (partitions + 2) * 1024 * 1024);
  std::string script = "label: gpt\ntable-length: 384\n";
  std::vector<ExpectedRow> expected;
  for (int i = 0; i < partitions; ++i) {
    std::uint64_t start = 2048 + static_cast<std::uint64_t>(i) * 2048;
    script += "start=" + std::to_string(start) + ", size=2048, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=p" +
              std::to_string(i + 1) + "\n";
    expected.push_back({std::to_string(start), std::to_string(start + 2047), "0FC63DAF-8483-4772-8E79-3D69D8477DE4",
                        "", "p" + std::to_string(i + 1)});
  }
  writeLayout(image, script, {});
  ProcessResult result = runTool({"--no-probe", image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  expectPartitionRows(tableAfter(linesOf(result.out), "GPT table, disk id "), expected);
}

struct VolumeCase {
  const char* name;
  std::vector<std::vector<std::string>> mkfs;
  std::uint64_t sizeMiB;
  // The closing line that names the volume; empty for none.
  std::string note;
};

void PrintTo(const VolumeCase& row, std::ostream* out) { *out << row.name; }

std::string bootSectorNote(const std::string& family) {
  return "Block 0 is the boot sector of a volume formatted as " + family +
         ", not a partition table: read it with --boot-sector.";
}

std::string volumeNote(const std::string& fileSystem) {
  return "Block 0 starts a volume formatted as " + fileSystem + ", not a partition table.";
}

// Bytes written by the shell's printf at offset of the image, for the formats no Debian tool makes.
std::vector<std::string> printfAt(std::uint64_t offset, const std::string& bytes) {
  return {"sh", "-c", "printf '" + bytes + "' | dd of=\"$0\" bs=1 seek=" + std::to_string(offset) +
                          " conv=notrunc status=none",
          "{}"};
}

const VolumeCase kVolumeCases[] = {
    {"FAT", {{"mkfs.fat", "{}"}}, 16, bootSectorNote("FAT")},
    {"ExFAT", {{"mkfs.exfat", "{}"}}, 16, bootSectorNote("exFAT")},
    {"NTFS", {{"mkfs.ntfs", "--quiet", "--force", "--fast", "{}"}}, 16, bootSectorNote("NTFS")},
    {"Ext4", {{"mkfs.ext4", "-q", "{}"}}, 16, volumeNote("ext4")},
    {"XFS", {{"mkfs.xfs", "-q", "{}"}}, 300, volumeNote("XFS")},
    {"ISO9660",
     {{"sh", "-c", "mkdir \"$0.d\" && genisoimage -quiet -V DISC -o \"$0\" \"$0.d\"", "{}"}},
     16,
     volumeNote("ISO9660")},
    // An HFS+ volume header of 4 KiB blocks and an APFS container superblock of 4 KiB blocks.
    {"HFSPlus", {printfAt(1024, "H+\\0\\004"), printfAt(1064, "\\0\\0\\020\\0")}, 16, volumeNote("HFS+")},
    {"APFS", {printfAt(24, "\\001\\0\\0\\200"), printfAt(32, "NXSB\\0\\020\\0\\0")}, 16, volumeNote("APFS")},
    {"Blank", {}, 16, ""},
};

class VolumeWithoutTable : public testing::TestWithParam<VolumeCase> {};

// A volume formatted over the whole disk has no table to show, and the report says what block 0 starts instead, in
// the raw view and in the system's.
TEST_P(VolumeWithoutTable, SaysWhatBlockZeroStarts) {
  const VolumeCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("volume.img");
  makeZeroFile(image, row.sizeMiB * 1024 * 1024);
  writeLayout(image, "", row.mkfs);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{image}, {"--os", image}}) {
    SCOPED_TRACE(arguments.front());
    ProcessResult result = runTool(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> lines = linesOf(result.out);
    EXPECT_EQ(lines[arguments.size() == 1 ? 3 : 4], "Default:   none");
    EXPECT_EQ(lines.back(), row.note.empty() ? std::string("GPT table: none") : row.note);
  }
}

INSTANTIATE_TEST_SUITE_P(Images, VolumeWithoutTable, testing::ValuesIn(kVolumeCases),
                         [](const testing::TestParamInfo<VolumeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tool_test
