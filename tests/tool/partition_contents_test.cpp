// What quarn-inspect says lies on each partition, on an MBR disk whose primary and logical partitions were
// formatted by the field's tools, compared with blkid at each partition's offset; and --boot-sector --partition.
#include "field_listings.h"
#include "test_images.h"
#include "tool_process.h"

#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Builds one MBR disk image, formats its partitions and checks what the tool reports for each
// against blkid at the same byte offset. The fixture prepares the image once for its whole suite,
// and its tests share it, so a test that changed it would affect those that run later. The JSON
// output is checked against blkid first, and the text table is then checked against the JSON. The
// last two tests stand outside the fixture: one builds its own disk with two signatures in one
// partition, the other checks only the command line.
constexpr std::uint64_t kMiB = 1024 * 1024;

// A FAT32 primary partition and an extended one holding exFAT, NTFS, ext4, swap and an unformatted logical one.
const char kLayout[] =
    "label: dos\n"
    "start=2048, size=64MiB, type=c\n"
    "type=5\n"
    "size=32MiB, type=7\n"
    "size=32MiB, type=7\n"
    "size=32MiB, type=83\n"
    "size=8MiB, type=82\n"
    "size=8MiB, type=83\n";

// The formatter of each partition by its entry number; entry 9 stays unformatted.
const std::map<unsigned, std::vector<std::string>> kFormatters{
    {1, {"mkfs.vfat", "-F", "32", "-n", "BOOT", "{}"}},
    {5, {"mkfs.exfat", "-L", "Media", "{}"}},
    {6, {"mkntfs", "-F", "-Q", "-q", "-L", "Windows", "{}"}},
    {7, {"mkfs.ext4", "-q", "-L", "root", "{}"}},
    {8, {"mkswap", "-L", "swap0", "{}"}},
};

// blkid's type as the probe names it.
std::string probeNameOf(const std::string& type, const std::string& version) {
  // An empty type, which is what an unformatted partition gives, maps to "unknown". A type missing
  // from the map makes at() throw, so a new formatter needs its entry here.
  static const std::map<std::string, std::string> names{
      {"exfat", "exFAT"}, {"ntfs", "NTFS"}, {"ext4", "ext4"}, {"swap", "swap"}, {"", "unknown"}};
  // FAT is the one case where the type is too coarse: blkid says vfat for it, and the width, such
  // as FAT32, stands in the version.
  return type == "vfat" ? version : names.at(type);
}

// Takes the digits at the end of the node: "/tmp/x/disk.img5" gives 5. The image's own name must
// therefore not end in a digit, and a node without trailing digits makes stoul throw.
unsigned long entryOfNode(const std::string& node) {
  return std::stoul(node.substr(node.find_last_not_of("0123456789") + 1));
}

class PartitionContents : public testing::Test {
 protected:
  // A missing tool is only recorded here, and SetUp turns it into a skip of each test. The early
  // return leaves scratch null, which TearDownTestSuite can delete without harm.
  static void SetUpTestSuite() {
    for (const char* tool : {"mkfs.vfat", "mkfs.exfat", "mkntfs", "mkfs.ext4", "mkswap", "blkid"}) {
      if (!quarn_test::hasTool(tool)) {
        missingTool = tool;
        return;
      }
    }
    scratch = new ScratchDir();
    image = scratch->file("disk.img");
    makeZeroFile(image, 200 * kMiB);
    writeLayout(image, kLayout, {});
    OrderedJson table = sfdiskTable(image);
    for (const OrderedJson& listed : table["partitions"]) {
      // The layout is read back from sfdisk because only the first start is fixed by kLayout.
      // Entries 2 (the extended partition) and 9 have no formatter and stay as they are.
      auto formatter = kFormatters.find(entryOfNode(listed["node"]));
      if (formatter != kFormatters.end()) {
        // The table counts in 512-byte sectors and formatAt takes bytes: start 2048 becomes
        // 1048576.
        formatAt(image, listed["start"].get<std::uint64_t>() * 512, listed["size"].get<std::uint64_t>() * 512,
                 formatter->second);
      }
    }
  }
  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
  }
  void SetUp() override {
    if (!missingTool.empty()) {
      GTEST_SKIP() << missingTool << " is not installed";
    }
  }

  // Each partition's file_system, label and uuid against blkid at its offset; an extended partition has null.
  static void expectAgreementWithBlkid(const std::vector<OrderedJson>& partitions) {
    for (const OrderedJson& partition : partitions) {
      SCOPED_TRACE(partition.dump());
      if (partition["container"].get<bool>()) {
        // A default-constructed JSON value is null, which differs from the "unknown" expected of
        // an unformatted partition.
        EXPECT_EQ(partition["file_system"], OrderedJson());
        continue;
      }
      std::uint64_t offset = partition["start"].get<std::uint64_t>() * 512;
      EXPECT_EQ(partition["file_system"],
                probeNameOf(blkidValue(image, "TYPE", offset), blkidValue(image, "VERSION", offset)));
      EXPECT_EQ(partition["label"], blkidValue(image, "LABEL", offset));
      EXPECT_EQ(partition["uuid"], blkidValue(image, "UUID", offset));
    }
  }

  static std::string missingTool;
  static ScratchDir* scratch;
  static std::string image;
};

std::string PartitionContents::missingTool;
ScratchDir* PartitionContents::scratch = nullptr;
std::string PartitionContents::image;

TEST_F(PartitionContents, RawTableAgreesWithBlkid) {
  std::vector<OrderedJson> partitions = partitionsOf(runToolJson({"--json", image})["mbr"]);
  // The raw table has only the primary entries, 1 and 2; the logical ones appear with --os.
  ASSERT_EQ(partitions.size(), 2u);
  // A fixed value beside the comparison, so that the test does not rest on blkid's answer alone.
  EXPECT_EQ(partitions[0]["file_system"], "FAT32");
  expectAgreementWithBlkid(partitions);
}

TEST_F(PartitionContents, SystemTableAgreesWithBlkidOnLogicalPartitionsToo) {
  std::vector<OrderedJson> partitions = partitionsOf(runToolJsonAllowingWarnings({"--os", "--json", image})["mbr"]);
  // Entries 1 and 2 and the logical partitions 5 to 9.
  ASSERT_EQ(partitions.size(), 7u);
  expectAgreementWithBlkid(partitions);
}

// The columns of the text table hold what the JSON document holds.
TEST_F(PartitionContents, TextTableShowsFileSystemLabelAndUUIDColumns) {
  ProcessResult result = runTool({"--os", image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<OrderedJson> partitions = partitionsOf(runToolJsonAllowingWarnings({"--os", "--json", image})["mbr"]);
  // Column offsets are counted from KIND, and each row below is cut from its "partition" cell, so
  // both start at the same column.
  std::string headings = result.out.substr(result.out.find("KIND"));
  headings = headings.substr(0, headings.find('\n'));
  std::size_t fileSystemColumn = headings.find("FILE SYSTEM");
  std::size_t labelColumn = headings.find("LABEL");
  std::size_t uuidColumn = headings.find("UUID");
  // A missing FILE SYSTEM or LABEL heading gives npos, which fails one of these two checks as
  // well.
  ASSERT_LT(fileSystemColumn, labelColumn);
  ASSERT_LT(labelColumn, uuidColumn);
  for (const OrderedJson& partition : partitions) {
    // The closing blank keeps entry 1 from matching a row numbered 12.
    std::string entry = "partition  " + std::to_string(partition["entry"].get<unsigned>()) + " ";
    std::size_t row = result.out.find(entry);
    ASSERT_NE(row, std::string::npos) << entry;
    std::string line = result.out.substr(row, result.out.find('\n', row) - row);
    SCOPED_TRACE(line);
    // An extended partition's file_system is null, and converting null to a string would throw.
    if (!partition["container"].get<bool>()) {
      for (auto [column, key] : {std::pair{fileSystemColumn, "file_system"}, std::pair{labelColumn, "label"},
                                 std::pair{uuidColumn, "uuid"}}) {
        std::string value = partition[key];
        // A row may end before a column when its last cells are empty; substr would throw past the
        // end, so such a cell counts as empty text.
        EXPECT_EQ(line.size() > column ? line.substr(column, value.size()) : std::string(), value) << key;
      }
    }
  }
}

TEST_F(PartitionContents, NoProbeLeavesThePartitionsUnread) {
  ProcessResult text = runTool({"--no-probe", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out.find("FILE SYSTEM"), std::string::npos);
  // The two blanks after the name look for a padded cell, so FAT32 inside a longer phrase, such as
  // a partition type's name, does not count.
  EXPECT_EQ(text.out.find("FAT32  "), std::string::npos);
  for (const OrderedJson& partition : partitionsOf(runToolJson({"--json", "--no-probe", image})["mbr"])) {
    EXPECT_EQ(partition["file_system"], OrderedJson());
    EXPECT_EQ(partition["label"], OrderedJson());
    EXPECT_EQ(partition["uuid"], OrderedJson());
  }
}

TEST_F(PartitionContents, BootSectorOfAPartitionByItsEntryNumber) {
  struct Case {
    const char* partition;
    // The file system the document names, or the message the tool fails with.
    const char* fileSystem;
    const char* error;
  };
  // Both primary and logical numbers are asked for. Entry 12 lies past the last one, 9, and entry
  // 2 exists but is only a container.
  const Case cases[] = {
      {"1", "FAT", ""},
      {"5", "exFAT", ""},
      {"6", "NTFS", ""},
      {"7", "", "quarn-inspect: partition 7 holds ext4, which has no FAT, exFAT or NTFS boot sector\n"},
      {"2", "", "quarn-inspect: partition 2 is an extended partition: it holds logical partitions, not a volume\n"},
      {"12", "", "quarn-inspect: the disk's partition table has no partition 12\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.partition);
    ProcessResult result = runTool({"--json", "--boot-sector", "--partition", row.partition, image});
    // A non-empty error marks a case that must fail, with exit code 1 and exactly this message.
    if (*row.error != '\0') {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, row.error);
      continue;
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(OrderedJson::parse(result.out)["file_system"], row.fileSystem);
  }
}

// A FAT boot sector written over an ext4 partition, whose superblock still holds: neither is named, the JSON gives
// both signatures, the table shows both with a question mark, and a warning names the partition.
TEST(PartitionSignatures, TwoFileSystemsAreBothSaidAndNeitherNamed) {
  for (const char* tool : {"sfdisk", "mkfs.ext4", "mkfs.vfat"}) {
    if (!quarn_test::hasTool(tool)) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  std::string fat = scratch.file("fat.img");
  std::string bootSector = scratch.file("boot.img");
  makeZeroFile(image, 80 * kMiB);
  writeLayout(image, "label: dos\nstart=2048, size=64MiB, type=83\n", {});
  formatAt(image, 2048 * 512, 64 * kMiB, {"mkfs.ext4", "-q", "{}"});
  // The FAT image is as large as the partition, so the size in its boot sector fits the place it
  // is copied to.
  makeZeroFile(fat, 64 * kMiB);
  runChecked({"mkfs.vfat", "-F", "16", fat});
  // Only 512 bytes are taken: the ext4 superblock starts 1024 bytes into the partition, so a
  // longer copy could overwrite it. The copy must also come after mkfs.ext4.
  runChecked({"dd", "if=" + fat, "of=" + bootSector, "bs=512", "count=1", "status=none"});
  copyInto(image, 2048 * 512, bootSector);

  ProcessResult json = runTool({"--json", image});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.err,
            "quarn-inspect: warning: partition 1 at block 2048 holds the signatures of FAT16 and ext4: neither file "
            "system is named, as the systems would not mount it as either\n");
  std::vector<OrderedJson> partitions = partitionsOf(OrderedJson::parse(json.out)["mbr"]);
  ASSERT_EQ(partitions.size(), 1u);
  EXPECT_EQ(partitions[0]["file_system"], "unknown");
  EXPECT_EQ(partitions[0]["signatures"], OrderedJson::array({"FAT16", "ext4"}));
  EXPECT_EQ(partitions[0]["label"], "");
  EXPECT_NE(runTool({image}).out.find(" FAT16/ext4?"), std::string::npos);
}

TEST(PartitionOption, NeedsBootSector) {
  // No disk.img is made: the option error, exit code 2, is expected without an image to read.
  ProcessResult result = runTool({"--partition", "1", "disk.img"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("--partition requires --boot-sector"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tool_test
