// The two layout inputs of quarn-write read from what the real tools print: sfdisk -d and quarn-inspect --json of
// images that sgdisk and sfdisk made, the one held against the other; partitions placed in free space as sfdisk
// places them; and hostile input refused with a line that says what is wrong.
#include "layout_input.h"
#include "layout_placement.h"

#include "support/tool_image.h"

#include <quarn/partitions.h>

#include <tavo/errors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::layout_input {
namespace {

// Drives parseLayoutText, which turns the text of either tool into a LayoutScript, and
// placeLayout, which gives its partitions their blocks on a disk of a given geometry. The tests on
// RealDumps let a tool partition a sparse image and hold what is parsed back against the other
// input or literal values. Placement reuses that fixture to set sfdisk's choice of blocks against
// placeLayout's. HostileInput needs neither image nor tool and sends literal text through the same
// two calls. An image must be partitioned before it is dumped, since each dump reads the file
// anew.
constexpr std::uint64_t kImageBytes = 64ull * 1024 * 1024;
// 64 MiB are 131072 blocks of 512 bytes, the length that kDocumentHead claims too, so the
// documents built on it fit the target.
constexpr std::uint64_t kImageBlocks = kImageBytes / 512;

std::string inspectJson(const std::string& options, const std::string& image) {
  return quarn_test::runCommand(std::string(QUARN_INSPECT_PATH) + " --json --no-probe " + options + " " + image);
}

// The fields that a restore carries over, one line per partition.
std::string partitionLines(const LayoutScript& script) {
  std::string lines;
  for (const ScriptPartition& partition : script.partitions) {
    // A start or size that the input left out prints as 0, so such a partition still gets its
    // line.
    lines += std::to_string(partition.entry) + " " + std::to_string(partition.start.value_or(0)) + "+" +
             std::to_string(partition.size.value_or(0)) + " ";
    if (script.label == LayoutLabel::GPT) {
      lines += partition.gptType.toString().toUTF8() + " " + partition.gptID.toString().toUTF8() + " \"" +
               partition.name + "\" " + std::to_string(partition.attributes) + "\n";
    } else {
      // The type prints in decimal: c appears as 12 and 83 as 131.
      lines += std::to_string(partition.mbrType) + (partition.boot ? " boot\n" : "\n");
    }
  }
  return lines;
}

class RealDumps : public testing::Test {
 protected:
  void SetUp() override {
    QUARN_REQUIRE_TOOL("sfdisk");
    QUARN_REQUIRE_TOOL("sgdisk");
    quarn_test::makeSparseFile(image, kImageBytes);
  }
  std::string dump() { return quarn_test::runCommand("sfdisk -d " + image); }

  // Must stay above image, whose initializer asks it for a path; members are initialized in the
  // order of their declaration.
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
};

TEST_F(RealDumps, AnSgdiskGPTReadsAlikeFromBothInputs) {
  // Entries 1, 3 and 7 leave gaps, so an entry number cannot pass for a position in the list. A
  // start of 0 takes the first free block: 8 MiB are 16384 blocks, so entry 3 follows at 2048 +
  // 16384 = 18432.
  quarn_test::runCommand("sgdisk -n 1:2048:+8M -t 1:ef00 -c '1:EFI syst\xc3\xa8me' -A 1:set:0 -n 3:0:+8M -t 3:8300 "
                         "-c '3:root \xe2\x9c\x93' -A 3:set:2 -A 3:set:63 -n 7:0:+4M -t 7:0700 -c 7:data " + image);
  LayoutScript fromDump = parseLayoutText(dump());
  LayoutScript fromDocument = parseLayoutText(inspectJson("", image));
  // Checked before the lines are compared, because partitionLines picks its fields by the label
  // and two inputs misread alike would still match.
  ASSERT_EQ(fromDump.label, LayoutLabel::GPT);
  ASSERT_EQ(fromDocument.label, LayoutLabel::GPT);
  EXPECT_EQ(partitionLines(fromDump), partitionLines(fromDocument));
  EXPECT_EQ(fromDump.diskID, fromDocument.diskID);
  // Two zero IDs would pass the comparison above, so the value itself is checked too.
  EXPECT_FALSE(fromDump.diskID.isZero());
  // Block 0 holds the MBR, block 1 the header, and 128 entries of 128 bytes fill 32 blocks, so the
  // first usable block is 34.
  EXPECT_EQ(fromDump.shape.firstUsableBlock, 34u);
  EXPECT_EQ(fromDocument.shape.firstUsableBlock, 34u);
  EXPECT_EQ(fromDocument.shape.entryCount, 128u);
  EXPECT_EQ(fromDocument.shape.entrySize, 128u);
  ASSERT_EQ(fromDump.partitions.size(), 3u);
  EXPECT_EQ(fromDump.partitions[0].name, "EFI syst\xc3\xa8me");
  EXPECT_EQ(fromDump.partitions[1].name, "root \xe2\x9c\x93");
  // Bits 2 and 63, as the two -A options for entry 3 set them; the constants are unsigned so that
  // the shift into bit 63 is defined.
  EXPECT_EQ(fromDump.partitions[1].attributes, (1ull << 63) | (1ull << 2));
  EXPECT_EQ(fromDump.partitions[2].entry, 7u);

  LayoutToWrite layout = placeLayout(fromDump, quarn::CDiskGeometry(kImageBlocks, 512));
  ASSERT_TRUE(layout.gpt);
  EXPECT_FALSE(layout.mbr);
  EXPECT_EQ(layout.gpt->getGPTDiskID(), fromDump.diskID);
  EXPECT_EQ(layout.shape.lastUsableBlock, 0u) << "the writer puts the last usable block at the target's end";
  // Index 1 is the second partition of the script, which carries entry number 3.
  tavo::P<quarn::CGPTPartition> root = layout.gpt->getDiskExtentArray()[1].cast<quarn::CGPTPartition>();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->getEntryNumber(), 3u);
  EXPECT_EQ(root->getGPTName(), tavo::String("root \xe2\x9c\x93"));
  EXPECT_EQ(root->getGPTID(), fromDump.partitions[1].gptID);
  EXPECT_EQ(root->getGPTFlags(), fromDump.partitions[1].attributes);
}

TEST_F(RealDumps, AnSfdiskMBRWithLogicalPartitionsReadsAlikeFromTheDumpAndTheOSDocument) {
  // The doubled backslashes leave \n for the shell's printf to expand. The extended partition has
  // no size and takes the rest of the disk, and the three lines after it become logical
  // partitions.
  quarn_test::runCommand("printf 'label: dos\\nlabel-id: 0x1f0\\nstart=2048, size=8MiB, type=c, bootable\\n"
                         "size=4MiB, type=83\\ntype=5\\nsize=4MiB, type=83\\nsize=4MiB, type=82\\nsize=4MiB, type=7\\n'"
                         " | sfdisk -q " + image);
  LayoutScript fromDump = parseLayoutText(dump());
  LayoutScript fromDocument = parseLayoutText(inspectJson("--os", image));
  EXPECT_EQ(partitionLines(fromDump), partitionLines(fromDocument));
  // The first partition ends at 2048 + 16384 = 18432, where the second starts. The extended one
  // runs from 26624 to the disk's end, 131072 - 26624 = 104448 blocks. Each logical partition
  // starts 2048 blocks after the extended start or the previous logical end, as 28672 + 8192 +
  // 2048 = 38912, and logical numbers begin at 5.
  EXPECT_EQ(partitionLines(fromDump), "1 2048+16384 12 boot\n2 18432+8192 131\n3 26624+104448 5\n"
                                      "5 28672+8192 131\n6 38912+8192 130\n7 49152+8192 7\n");
  EXPECT_EQ(fromDump.signature, 0x1f0u);
  EXPECT_EQ(fromDocument.signature, 0x1f0u);

  // The raw reader's document lists no logical partitions: a restore from it would lose them.
  try {
    // The refusal has to come from parsing alone, since nothing is placed here.
    parseLayoutText(inspectJson("", image));
    FAIL() << "the raw document was taken";
  } catch (const tavo::CError& error) {
    EXPECT_NE(error.getMessage().toUTF8().find("--os"), std::string::npos) << error.getMessage().toUTF8();
  }
}

// A script without starts and sizes is placed where sfdisk itself places it.
struct PlacementCase {
  const char* name;
  // Used as a printf format inside single quotes, so it can hold neither a bare percent sign nor a
  // single quote.
  const char* script;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const PlacementCase& row, std::ostream* out) { *out << row.name; }

// RealDumps already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Placement : public RealDumps, public testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, PlacesPartitionsAsSfdiskDoes) {
  quarn_test::runCommand("printf '" + std::string(GetParam().script) + "' | sfdisk -q " + image);
  LayoutScript placedBySfdisk = parseLayoutText(dump());
  // placeLayout sees the script and the geometry but not the image, so it cannot copy sfdisk's
  // answer from there.
  LayoutToWrite layout =
      placeLayout(parseLayoutText(quarn_test::runCommand("printf '" + std::string(GetParam().script) + "'")),
                  quarn::CDiskGeometry(kImageBlocks, 512));
  // A reference into layout, which must outlive it; without a GPT the MBR table is taken to be
  // set.
  tavo::TArray<tavo::P<quarn::CDiskExtent>>& placed =
      (layout.gpt ? layout.gpt->getDiskExtentArray() : layout.mbr->getDiskExtentArray());
  // Stops on unequal counts, because the loop indexes both lists with one counter.
  ASSERT_EQ(placed.getCount(), placedBySfdisk.partitions.size());
  for (std::size_t i = 0; i < placed.getCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(placed[i]->getStart(), *placedBySfdisk.partitions[i].start);
    EXPECT_EQ(placed[i]->getLength(), *placedBySfdisk.partitions[i].size);
  }
}

// The GPT script mixes the cases: with the first partition at block 2048, the first two end at
// 26624, the third is fixed at 40960 and leaves a gap of 14336 blocks, and the last names neither
// start nor size.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Placement,
    testing::Values(PlacementCase{"GPT", "label: gpt\\nsize=4MiB, type=U\\nsize=8MiB\\nstart=40960, size=2MiB\\n"
                                         "type=L\\n"},
                    PlacementCase{"MBRWithLogicals", "label: dos\\nsize=8MiB, type=c\\ntype=5\\nsize=4MiB\\n"
                                                     "size=4MiB, type=82\\ntype=83\\n"}),
    [](const testing::TestParamInfo<PlacementCase>& param) { return param.param.name; });

// Each input is refused with a CError whose one-line message holds the words that say why.
struct HostileCase {
  const char* name;
  std::string input;
  const char* words;
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

// An object left open after a comma: each case appends its remaining members and the closing
// brace.
const char kDocumentHead[] = "{\"path\":\"x\",\"reader\":\"raw\",\"geometry\":{\"length\":131072,\"block_size\":512},";

// Several values lie just past a limit: 18014398509481984 PiB is 2^54 times 2^50 bytes, far beyond
// 64 bits; 1K is no multiple of 4096; type 1ff is 511, more than a byte holds; signature 1f0000000
// needs 33 bits. DeepObject is not valid JSON either, as a key must be a string, yet it expects
// the depth message, so depth is judged first.
const HostileCase kHostileCases[] = {
    {"Empty", "  \n", "empty"},
    {"NotALayout", "hello world\n", "neither a header"},
    {"UnknownHeader", "label: gpt\ncolour: blue\n", "unknown header colour"},
    {"OtherLabel", "label: sun\n", "neither gpt nor dos"},
    {"OtherUnit", "unit: cylinders\n", "not sectors"},
    {"OddSectorSize", "sector-size: 513\n", "power of two"},
    {"HugeStart", "label: gpt\nstart=99999999999999999999999, size=1\n", "too large"},
    {"SizeOverflowsInBytes", "label: gpt\nsize=18014398509481984PiB\n", "too large"},
    {"SizeNotInBlocks", "label: dos\nsector-size: 4096\nsize=1K\n", "whole number"},
    {"BadGUID", "label: gpt\nsize=1, type=0FC63DAF-8483-4772-8E79-3D69D847\n", "not a GUID"},
    {"BadMBRType", "label: dos\nsize=1, type=1ff\n", "too large"},
    {"UnclosedQuote", "label: gpt\nsize=1, name=\"abc\n", "closing quote"},
    {"BadEscape", "label: gpt\nsize=1, name=\"a\\xZZ\"\n", "two hex digits"},
    {"NotUTF8", "label: gpt\nsize=2048, name=\"\\xff\\xfe\"\n", "not UTF-8"},
    {"NameTooLong", "label: gpt\nsize=1, name=" + std::string(5000, 'a') + "\n", "too long"},
    {"UnknownAttribute", "label: gpt\nsize=1, attrs=\"Shiny\"\n", "attribute other than"},
    {"LowGUIDBit", "label: gpt\nsize=1, attrs=\"GUID:3\"\n", "48 to 63"},
    {"FieldOfTheOtherLabel", "label: dos\nsize=1, uuid=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n", "does not belong"},
    {"HeaderAfterPartitions", "label: gpt\nsize=2048\nlabel: dos\n", "header line follows"},
    {"DeviceWithoutNumber", "label: gpt\n/dev/sda : size=2048\n", "no partition number"},
    {"TooManyPartitions", "label: gpt\n" + [] {
       std::string lines;
       for (int i = 0; i < 5000; ++i) {
         lines += "size=1\n";
       }
       return lines;
     }(), "more than 4096"},
    {"LongLine", "label: gpt\nsize=1, name=" + std::string(70000, 'a') + "\n", "longer than"},
    {"LogicalWithoutExtended", "label: dos\nsize=2048\n/dev/sda5 : size=2048\n", "no extended partition"},
    {"OtherBlockSize", "label: gpt\nsector-size: 4096\nsize=16\n", "4096 bytes, the target's 512"},
    {"BrokenJSON", "{\"path\":", "not valid JSON"},
    {"DeepJSON", "{\"a\":" + std::string(100000, '['), "nests deeper"},
    {"DeepObject", "{" + std::string(20, '[') + std::string(20, ']') + "}", "nests deeper"},
    {"JSONWithoutDefault", std::string(kDocumentHead) + "\"default\":null,\"mbr\":null,\"gpt\":null}", "no default"},
    {"JSONWrongKind", std::string(kDocumentHead) + "\"default\":\"mbr\",\"mbr\":{\"signature\":\"1f0\",\"extents\":"
                      "[{\"kind\":\"partition\",\"entry\":1,\"start\":\"2048\"}]},\"gpt\":null}", "start is not a number"},
    {"JSONMissingType", std::string(kDocumentHead) + "\"default\":\"gpt\",\"mbr\":null,\"gpt\":{\"disk_id\":"
                        "\"129A95DC-8FC3-4430-85BA-B71667A963F2\",\"extents\":[{\"kind\":\"partition\",\"start\":2048,"
                        "\"length\":1,\"entry\":1}]}}", "has no gpt_type"},
    {"JSONHugeEntry", std::string(kDocumentHead) + "\"default\":\"mbr\",\"mbr\":{\"signature\":\"1f0\",\"extents\":"
                      "[{\"kind\":\"partition\",\"start\":2048,\"length\":1,\"entry\":99999999,\"mbr_type\":131,"
                      "\"boot\":false}]},\"gpt\":null}", "entry is not a number from 0 to"},
    {"JSONBadSignature", std::string(kDocumentHead) + "\"default\":\"mbr\",\"mbr\":{\"signature\":\"1f0000000\","
                         "\"extents\":[]},\"gpt\":null}", "too large"},
    {"JSONRawExtended", std::string(kDocumentHead) + "\"default\":\"mbr\",\"mbr\":{\"signature\":\"1f0\",\"extents\":"
                        "[{\"kind\":\"partition\",\"start\":2048,\"length\":4096,\"entry\":1,\"mbr_type\":5,"
                        "\"boot\":false}]},\"gpt\":null}", "dump the disk with quarn-inspect --os --json"},
};

class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, IsRefusedWithALineThatSaysWhy) {
  try {
    // Both calls stand in the try block because some inputs fail only against the target, as
    // OtherBlockSize does with its 4096 against 512.
    placeLayout(parseLayoutText(GetParam().input), quarn::CDiskGeometry(kImageBlocks, 512));
    FAIL() << "taken";
  } catch (const tavo::CError& error) {
    std::string message = error.getMessage().toUTF8();
    EXPECT_NE(message.find(GetParam().words), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // The bound keeps a message from quoting a long input whole, such as the name of 70000
    // characters.
    EXPECT_LT(message.size(), 300u) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInput, testing::ValuesIn(kHostileCases),
                         [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

}  // namespace
}  // namespace quarn::layout_input
