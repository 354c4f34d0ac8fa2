// quarn-inspect on disk images made by sfdisk, sgdisk and mkfs: the JSON document's exact shape, and partitions
// that agree with sfdisk's own listing.
#include "test_images.h"
#include "tool_process.h"

#include "json_text.h"

#include "support/sfdisk_listing.h"

#include <quarn/version.h>

#include <gtest/gtest.h>

#include <bitset>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;
using Keys = std::vector<std::string>;

// At 32 MiB an image counts 65536 blocks of 512 bytes or 8192 blocks of 4096, and the expected
// geometry is divided out of this number. It also has to hold the scripts' partitions, 16 MiB of
// them in the GPT script.
constexpr std::uint64_t kImageBytes = 32ull * 1024 * 1024;

// The key lists fix the order of the keys as well as their names, because they are compared as
// vectors with what keysOf returns. Adding, dropping or moving a key in the document means
// changing the list here.
const Keys kDiskKeys{"path",     "reader",   "geometry", "default", "mbr",
                     "gpt",      "findings", "block0",   "version", "schema_version"};
const Keys kFindingKeys{"severity", "code", "message", "start", "length"};
const Keys kExtentKeys{"kind", "start", "length", "block_size", "role"};
// Free space has no role, which only the table's own structure areas carry.
const Keys kFreeExtentKeys{"kind", "start", "length", "block_size"};
const Keys kMBRPartitionKeys{"kind",         "start",           "length",
                             "block_size",   "format",          "hidden",
                             "container",    "os_display_name", "volume_file_system",
                             "volume_label", "volume_serial_number", "mbr_type",
                             "boot",         "entry",           "mbr_type_name",
                             "file_system",  "label",           "uuid",
                             "signatures"};
// The first eleven keys and the last four are the same as in an MBR partition; only the format's
// own fields between them differ.
const Keys kGPTPartitionKeys{"kind",         "start",           "length",
                             "block_size",   "format",          "hidden",
                             "container",    "os_display_name", "volume_file_system",
                             "volume_label", "volume_serial_number", "gpt_type",
                             "gpt_name",     "gpt_flags",       "entry",
                             "gpt_type_name", "gpt_id",         "gpt_attributes",
                             "file_system",  "label",           "uuid",
                             "signatures"};

// ordered_json keeps its members in the order they were parsed, so the result shows the order in
// the document's text. The plain json type would sort the keys and hide a change of order.
Keys keysOf(const OrderedJson& object) {
  Keys keys;
  for (const auto& item : object.items()) {
    keys.push_back(item.key());
  }
  return keys;
}

// The kind decides which key list applies, and the two kinds that are no partition return early
// since they have none of the fields checked further down. A failed ASSERT leaves only this
// helper; the caller goes on with the next extent.
void expectExtentShape(const OrderedJson& extent, const std::string& format) {
  ASSERT_TRUE(extent.is_object());
  for (const char* key : {"start", "length", "block_size"}) {
    EXPECT_TRUE(extent[key].is_number_unsigned()) << key;
  }
  if (extent["kind"] == "partition_table") {
    EXPECT_EQ(keysOf(extent), kExtentKeys);
    return;
  }
  if (extent["kind"] == "free") {
    EXPECT_EQ(keysOf(extent), kFreeExtentKeys);
    return;
  }
  ASSERT_EQ(extent["kind"], "partition");
  EXPECT_EQ(keysOf(extent), format == "mbr" ? kMBRPartitionKeys : kGPTPartitionKeys);
  EXPECT_EQ(extent["format"], format);
  EXPECT_TRUE(extent["hidden"].is_boolean());
  EXPECT_TRUE(extent["container"].is_boolean());
  for (const char* key : {"os_display_name", "volume_file_system", "volume_label", "volume_serial_number"}) {
    EXPECT_EQ(extent[key], "") << "the raw reader knows no volumes";
  }
  // The images' partitions hold no file system; an extended partition is not probed.
  bool container = extent["container"].get<bool>();
  // A default-constructed OrderedJson is null. Null thus means that nobody looked, as for an
  // extended partition, while "unknown", the empty strings and the empty array mean that the probe
  // looked and found nothing.
  EXPECT_EQ(extent["file_system"], container ? OrderedJson() : OrderedJson("unknown"));
  EXPECT_EQ(extent["label"], container ? OrderedJson() : OrderedJson(""));
  EXPECT_EQ(extent["uuid"], container ? OrderedJson() : OrderedJson(""));
  EXPECT_EQ(extent["signatures"], container ? OrderedJson() : OrderedJson::array());
  if (format == "mbr") {
    EXPECT_TRUE(extent["mbr_type"].is_number_unsigned());
    // The type is a single byte in the MBR entry.
    EXPECT_LE(extent["mbr_type"].get<unsigned>(), 255u);
    EXPECT_TRUE(extent["boot"].is_boolean());
    EXPECT_TRUE(extent["mbr_type_name"].is_string() || extent["mbr_type_name"].is_null());
  } else {
    // A GUID as text is 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(extent["gpt_type"].get<std::string>().size(), 36u);
    EXPECT_TRUE(extent["gpt_name"].is_string());
    EXPECT_TRUE(extent["gpt_flags"].is_number_unsigned());
    EXPECT_TRUE(extent["gpt_type_name"].is_string() || extent["gpt_type_name"].is_null());
  }
}

// A table that is null passes here, since an absent table has no shape. Whether it should be
// absent is for the test to check against hasMBR and hasGPT.
void expectTableShape(const OrderedJson& table, const std::string& idKey, const std::string& format) {
  if (table.is_null()) {
    return;
  }
  ASSERT_EQ(keysOf(table), format == "gpt" ? (Keys{idKey, "extents", "header"}) : (Keys{idKey, "extents"}));
  EXPECT_TRUE(table[idKey].is_string());
  ASSERT_TRUE(table["extents"].is_array());
  for (const OrderedJson& extent : table["extents"]) {
    expectExtentShape(extent, format);
  }
  // By their first block; of two that start together the longer, which holds the other, comes first.
  const OrderedJson& extents = table["extents"];
  // Each extent is compared with the one before it, so the loop begins at 1 and does nothing for a
  // table of one extent or none.
  for (std::size_t i = 1; i < extents.size(); ++i) {
    std::uint64_t start = extents[i - 1]["start"];
    std::uint64_t nextStart = extents[i]["start"];
    EXPECT_TRUE(start < nextStart || (start == nextStart && extents[i - 1]["length"] >= extents[i]["length"]))
        << extents[i - 1] << " before " << extents[i];
  }
  if (format == "gpt") {
    ASSERT_EQ(keysOf(table["header"]), (Keys{"entry_count", "entry_size", "first_usable_block", "last_usable_block"}));
  }
}

void expectDiskShape(const OrderedJson& doc) {
  // This must be an ASSERT: the lookups below use operator[] on a const document, which requires
  // that the key exists.
  ASSERT_EQ(keysOf(doc), kDiskKeys);
  EXPECT_TRUE(doc["path"].is_string());
  EXPECT_EQ(doc["reader"], "raw");
  ASSERT_EQ(keysOf(doc["geometry"]), (Keys{"length", "block_size"}));
  EXPECT_TRUE(doc["geometry"]["length"].is_number_unsigned());
  EXPECT_TRUE(doc["geometry"]["block_size"].is_number_unsigned());
  EXPECT_TRUE(doc["default"].is_null() || doc["default"] == "mbr" || doc["default"] == "gpt");
  expectTableShape(doc["mbr"], "signature", "mbr");
  expectTableShape(doc["gpt"], "disk_id", "gpt");
  ASSERT_TRUE(doc["findings"].is_array());
  for (const OrderedJson& finding : doc["findings"]) {
    EXPECT_EQ(keysOf(finding), kFindingKeys);
    EXPECT_TRUE(finding["severity"] == "error" || finding["severity"] == "warning") << finding;
    EXPECT_TRUE(finding["start"].is_number_unsigned() && finding["length"].is_number_unsigned()) << finding;
  }
}

// Severity and code are joined with a space, as in "error gpt-primary-header-invalid", so that a
// row can list its findings as plain strings and one comparison covers their number, order and
// severity.
std::vector<std::string> findingCodesOf(const OrderedJson& doc) {
  std::vector<std::string> codes;
  for (const OrderedJson& finding : doc["findings"]) {
    codes.push_back(finding["severity"].get<std::string>() + " " + finding["code"].get<std::string>());
  }
  return codes;
}


// The slot number at the end of a node name ("disk.img5", "/dev/loop0p1").
unsigned long slotOf(const std::string& node) {
  // The digits begin one past the last character that is no digit: in "/dev/loop0p1" that
  // character is the p, so the 0 before it is not taken and the result is 1. A name without digits
  // at its end gives 0.
  return std::strtoul(node.c_str() + node.find_last_not_of("0123456789") + 1, nullptr, 10);
}

// Partitions are paired by position after the filter. The extents are in block order and sfdisk
// lists by slot, so an image used here needs its slots in the order of their first blocks.
void expectAgreesWithSfdisk(const OrderedJson& table, const OrderedJson& listing) {
  bool gpt = listing["label"] == "gpt";
  std::vector<OrderedJson> expected;
  for (const OrderedJson& partition : listing["partitions"]) {
    // The raw reader lists the four slots of the MBR and nothing inside an extended partition.
    if (gpt || slotOf(partition["node"]) <= 4) {
      expected.push_back(partition);
    }
  }
  std::vector<OrderedJson> actual = partitionsOf(table);
  // The loop indexes both lists by the same i, so unequal sizes have to end the check here.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("partition " + std::to_string(i));
    EXPECT_EQ(actual[i]["start"], expected[i]["start"]);
    EXPECT_EQ(actual[i]["length"], expected[i]["size"]);
    EXPECT_EQ(actual[i]["block_size"], listing["sectorsize"]);
    EXPECT_EQ(actual[i]["entry"], slotOf(expected[i]["node"]));
    if (gpt) {
      EXPECT_EQ(actual[i]["gpt_id"], expected[i]["uuid"]);
      // sfdisk leaves out attrs for a partition that has none, hence the default of an empty
      // string; name below is treated the same way.
      std::uint64_t flags = quarn_test::sfdiskAttributeBits(expected[i].value("attrs", ""));
      EXPECT_EQ(actual[i]["gpt_type"], expected[i]["type"]);
      EXPECT_EQ(actual[i]["gpt_name"], expected[i].value("name", ""));
      EXPECT_EQ(actual[i]["gpt_flags"], flags);
      // One listed attribute is expected for each set bit. The "root fs" partition has
      // LegacyBIOSBootable, which is bit 2, and bit 63, so two are expected.
      EXPECT_EQ(actual[i]["gpt_attributes"].size(), std::bitset<64>(flags).count());
      // Bit 0 is the RequiredPartition attribute, which the script sets on the EFI system
      // partition alone.
      EXPECT_EQ(actual[i]["hidden"], (flags & 1) != 0);
      EXPECT_EQ(actual[i]["container"], false);
    } else {
      // sfdisk writes the type as hexadecimal digits without a prefix, so "c" becomes 12, while
      // the document holds a number.
      unsigned long type = std::strtoul(expected[i]["type"].get<std::string>().c_str(), nullptr, 16);
      EXPECT_EQ(actual[i]["mbr_type"], type);
      EXPECT_EQ(actual[i]["boot"], expected[i].value("bootable", false));
      // These are the three types of an extended partition, which holds logical partitions rather
      // than a file system.
      EXPECT_EQ(actual[i]["container"], type == 0x05 || type == 0x0F || type == 0x85);
    }
  }
  if (gpt) {
    EXPECT_EQ(table["disk_id"], listing["id"]);
  } else {
    // The signatures are compared as numbers, so that a 0x prefix or leading zeros in either text
    // make no difference: 0x1f0 and 0x000001f0 are both 496.
    EXPECT_EQ(std::strtoul(table["signature"].get<std::string>().c_str(), nullptr, 16),
              std::strtoul(listing["id"].get<std::string>().c_str(), nullptr, 16));
  }
}

// The header's shape as sfdisk reads it from the header it uses, which is the alternate one where the primary is
// damaged.
void expectGPTHeader(const OrderedJson& table, const OrderedJson& listing) {
  EXPECT_EQ(table["header"], (OrderedJson{{"entry_count", 128},
                                          {"entry_size", 128},
                                          {"first_usable_block", listing["firstlba"]},
                                          {"last_usable_block", listing["lastlba"]}}));
}

// The GPT areas open and close the GPT table in block order: the start area through the 128-entry array, and the
// end area.
void expectGPTAreas(const OrderedJson& table, std::uint64_t lengthBlocks, std::uint64_t blockSize) {
  // 128 entries of 128 bytes take 16384 bytes, which is 32 blocks of 512 bytes or 4 blocks of
  // 4096.
  std::uint64_t arrayBlocks = 16384 / blockSize;
  const OrderedJson& extents = table["extents"];
  ASSERT_GE(extents.size(), 2u);
  // The two blocks beside the array are the protective MBR and the primary header, so the area is
  // 34 blocks long at 512 bytes and 6 at 4096.
  EXPECT_EQ(extents.front(), (OrderedJson{{"kind", "partition_table"}, {"start", 0}, {"length", arrayBlocks + 2},
                                          {"block_size", blockSize}, {"role", "structure"}}));
  // The end area is the backup array and, in the disk's last block, the backup header. At 512
  // bytes it starts at 65536 - 32 - 1 = 65503 and has 33 blocks; at 4096 it starts at 8187 and has
  // 5.
  EXPECT_EQ(extents.back(), (OrderedJson{{"kind", "partition_table"},
                                         {"start", lengthBlocks - arrayBlocks - 1},
                                         {"length", arrayBlocks + 1},
                                         {"block_size", blockSize},
                                         {"role", "structure"}}));
}

// The MBR sector opens the MBR table.
void expectMBRSectorFirst(const OrderedJson& table, std::uint64_t blockSize) {
  EXPECT_EQ(table["extents"].front(), (OrderedJson{{"kind", "partition_table"}, {"start", 0}, {"length", 1},
                                                   {"block_size", blockSize}, {"role", "structure"}}));
}

// The type 5 line gives no size and so takes the rest of the disk as the extended partition in
// slot 4. The last line then becomes logical partition 5, which sfdisk lists and the raw reader
// does not.
const char kMBRScript[] =
    "label: dos\n"
    "label-id: 0x1f0\n"
    "start=2048, size=8MiB, type=c, bootable\n"
    "size=4MiB, type=83\n"
    "size=4MiB, type=7\n"
    "type=5\n"
    "size=4MiB, type=83\n";

// The last name holds a letter outside ASCII, as UTF-8 bytes, to check that names survive the
// conversion. Its literal is split after \xa9 because a hexadecimal escape takes every hex digit
// that follows, and the next letter is an e.
const char kGPTScript[] =
    "label: gpt\n"
    "label-id: 9B2E1C8A-3D4F-4E5A-8B6C-7D8E9FA0B1C2\n"
    "size=4MiB, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=\"EFI system\", attrs=\"RequiredPartition\"\n"
    "size=8MiB, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=\"root fs\", attrs=\"LegacyBIOSBootable GUID:63\"\n"
    "size=4MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name=\"Donn\xc3\xa9" "es\"\n";

struct DiskCase {
  const char* name;
  // Any size but 512 needs a loop device while the image is written; without one the row is
  // skipped.
  std::uint64_t blockSize;
  // What the tool is told beside --json.
  std::vector<std::string> options;
  const char* sfdiskScript;
  std::vector<std::vector<std::string>> commands;
  // Only the primary header's block is zeroed, after the listing is taken, so the backup header
  // still describes the table.
  bool corruptPrimaryGPT;
  // "mbr", "gpt" or null.
  const char* defaultTable;
  // This stays false for a plain GPT disk: its protective MBR shows in block0, while the
  // document's mbr is null.
  bool hasMBR;
  bool hasGPT;
  // "severity code" of each finding of the layout check, in its order.
  std::vector<std::string> findings;
  // What block 0 holds.
  const char* block0;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the struct's bytes.
void PrintTo(const DiskCase& row, std::ostream* out) { *out << row.name; }

// The order matters: the first command creates GPT partitions 1 and 2, and the second enters those
// two in the MBR as well, which is why this row expects both tables.
const std::vector<std::vector<std::string>> kHybridCommands{
    {"sgdisk", "-n", "1:2048:+8M", "-t", "1:0700", "-c", "1:data", "-n", "2:0:+8M", "-t", "2:8300", "-c",
     "2:linux", "{}"},
    {"sgdisk", "-h", "1:2", "{}"},
};

// Where a GPT is present it is the default table, also beside a hybrid MBR. Without either table
// the default is null, and block0 alone tells an empty disk from one that is a bare FAT volume.
const DiskCase kDiskCases[] = {
    {"MBR", 512, {}, kMBRScript, {}, false, "mbr", true, false, {}, "mbr"},
    {"GPT512", 512, {}, kGPTScript, {}, false, "gpt", false, true, {}, "protective"},
    {"GPT4096", 4096, {}, kGPTScript, {}, false, "gpt", false, true, {}, "protective"},
    {"HybridMBR", 512, {}, "", kHybridCommands, false, "gpt", true, true, {}, "hybrid"},
    {"GPT512CorruptPrimary", 512, {}, kGPTScript, {}, true, "gpt", false, true, {"error gpt-primary-header-invalid"},
     "protective"},
    // Without its primary header the image no longer shows its block size, so it is given.
    {"GPT4096CorruptPrimary", 4096, {"--block-size", "4096"}, kGPTScript, {}, true, "gpt", false, true,
     {"error gpt-primary-header-invalid"}, "protective"},
    {"Blank", 512, {}, "", {}, false, nullptr, false, false, {}, "none"},
    {"FATVolumeWithoutTable", 512, {}, "", {{"mkfs.fat", "-F", "16", "{}"}}, false, nullptr, false, false, {},
     "volume"},
};

class DiskReport : public testing::TestWithParam<DiskCase> {};

// The other tools' view is recorded first, then the image is damaged if the row asks for it, and
// only then does the tool read the image file. The expected values therefore describe the disk as
// it was written.
TEST_P(DiskReport, AgreesWithTheToolsThatWroteTheImage) {
  const DiskCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  makeZeroFile(image, kImageBytes);
  // The device is declared outside the if because it must stay attached until the image is written
  // and both the listing and the device's own document are taken.
  std::unique_ptr<LoopDevice> loop;
  if (row.blockSize != 512) {
    loop = LoopDevice::attach(image, row.blockSize);
    if (!loop) {
      GTEST_SKIP() << "no loop device for " << row.blockSize << "-byte blocks on this machine";
    }
  }
  std::string target = loop ? loop->getPath() : image;
  writeLayout(target, row.sfdiskScript, row.commands);
  OrderedJson listing = row.hasMBR || row.hasGPT ? sfdiskTable(target) : OrderedJson();
  // On a hybrid disk the first listing describes the GPT, so the MBR's entries have to be asked
  // for by the label type dos.
  OrderedJson nestedMBR = row.hasMBR && row.hasGPT ? sfdiskTable(target, "dos") : OrderedJson();
  // No --block-size is passed here even where the row has one, since the device reports its own
  // block size.
  OrderedJson deviceDoc = loop ? runToolJson({"--json", target}) : OrderedJson();
  loop.reset();
  if (row.corruptPrimaryGPT) {
    // Offset and length are both one block, which is block 1 and holds the primary header: bytes
    // 512 to 1023, or 4096 to 8191. The entry array behind it is left as it was.
    zeroBytes(image, row.blockSize, row.blockSize);
  }

  std::vector<std::string> args{"--json"};
  args.insert(args.end(), row.options.begin(), row.options.end());
  args.push_back(image);
  OrderedJson doc = runToolJson(args);
  expectDiskShape(doc);
  EXPECT_EQ(doc["path"], image);
  std::uint64_t lengthBlocks = kImageBytes / row.blockSize;
  EXPECT_EQ(doc["geometry"], (OrderedJson{{"length", lengthBlocks}, {"block_size", row.blockSize}}));
  // The null pointer is turned into JSON null by hand, because a JSON string cannot be built from
  // a null const char*.
  EXPECT_EQ(doc["default"], row.defaultTable ? OrderedJson(row.defaultTable) : OrderedJson());
  EXPECT_EQ(doc["mbr"].is_null(), !row.hasMBR);
  EXPECT_EQ(doc["gpt"].is_null(), !row.hasGPT);
  EXPECT_EQ(findingCodesOf(doc), row.findings);
  EXPECT_EQ(doc["block0"], row.block0);
  EXPECT_EQ(doc["version"], QUARN_VERSION_STRING);
  EXPECT_EQ(doc["schema_version"], quarn::documents::kSchemaVersion);
  if (row.hasGPT) {
    expectAgreesWithSfdisk(doc["gpt"], listing);
    expectGPTAreas(doc["gpt"], lengthBlocks, row.blockSize);
    expectGPTHeader(doc["gpt"], listing);
  }
  if (row.hasMBR) {
    expectAgreesWithSfdisk(doc["mbr"], row.hasGPT ? nestedMBR : listing);
    expectMBRSectorFirst(doc["mbr"], row.blockSize);
  }
  if (!deviceDoc.is_null()) {
    // The device, read through its own geometry before any damage, shows what its image shows.
    EXPECT_EQ(deviceDoc["findings"], OrderedJson::array());
    deviceDoc["path"] = image;
    // The device was read before the header was zeroed, so its findings are empty even in a row
    // that expects one. With path and findings replaced, all else must be equal, which also shows
    // that the backup header yields the same table as the primary.
    deviceDoc["findings"] = doc["findings"];
    EXPECT_EQ(deviceDoc, doc);
  }
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Images, DiskReport, testing::ValuesIn(kDiskCases),
                         [](const testing::TestParamInfo<DiskCase>& param) { return param.param.name; });

struct BlockSizeCase {
  const char* name;
  std::vector<std::string> options;
  int exitCode;
  // Compared only when the tool succeeds; the row that fails holds 0 as a filler.
  std::uint64_t blockSize;
};

void PrintTo(const BlockSizeCase& row, std::ostream* out) { *out << row.name; }

// A GPT written at 512-byte blocks is found at 512 and at nothing else.
const BlockSizeCase kBlockSizeCases[] = {
    {"Detected", {}, 0, 512},
    {"Given", {"--block-size", "512"}, 0, 512},
    {"GivenWrong", {"--block-size", "4096"}, 1, 0},
};

class BlockSizeChoice : public testing::TestWithParam<BlockSizeCase> {};

TEST_P(BlockSizeChoice, ReadsTheImageAtTheChosenBlockSize) {
  const BlockSizeCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  makeZeroFile(image, kImageBytes);
  writeLayout(image, kGPTScript, {});
  std::vector<std::string> args{"--json"};
  args.insert(args.end(), row.options.begin(), row.options.end());
  args.push_back(image);
  ProcessResult result = runTool(args);
  // The exit code is asserted first because a failed run prints no document, and parsing empty
  // output would throw.
  ASSERT_EQ(result.exitCode, row.exitCode) << result.err;
  if (row.exitCode == 0) {
    EXPECT_EQ(OrderedJson::parse(result.out)["geometry"]["block_size"], row.blockSize);
  } else {
    // At 4096 bytes block 1 begins at byte 4096, which is inside this image's entry array, as its
    // header lies at byte 512. The last 4096-byte block begins at 512-byte block 65528, inside the
    // backup array, so neither header is found and nothing may reach standard output.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("GPT header AND GPT backup header seem to be corrupted."), std::string::npos)
        << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Options, BlockSizeChoice, testing::ValuesIn(kBlockSizeCases),
                         [](const testing::TestParamInfo<BlockSizeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tool_test
