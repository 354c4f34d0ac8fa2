// quarn-inspect --os: the layout as the system reports it, on an MBR disk whose extended partition holds three
// logical drives, checked against sfdisk's partitions and the table sectors that The Sleuth Kit's mmls finds.
#include "field_listings.h"
#include "test_images.h"
#include "tool_process.h"

#include "support/loop_device.h"
#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr std::uint64_t kImageBytes = 64ull * 1024 * 1024;
constexpr std::uint64_t kBlockSize = 512;

const char kChainScript[] =
    "label: dos\n"
    "label-id: 0x2a0b1c3d\n"
    "start=2048, size=8MiB, type=c, bootable\n"
    "size=8MiB, type=7\n"
    "type=5\n"
    "size=8MiB, type=83\n"
    "size=8MiB, type=7\n"
    "size=8MiB, type=c\n";

// role: "structure" for the blocks of a table structure, "unclaimed" for those the system's view keeps as table
// extents only because nothing else claims them.
OrderedJson tableExtent(std::uint64_t start, std::uint64_t length, const char* role = "structure") {
  return OrderedJson{
      {"kind", "partition_table"}, {"start", start}, {"length", length}, {"block_size", kBlockSize}, {"role", role}};
}

// A partition of sfdisk's listing as the system reader shows it when no volume is mounted on it.
// The slot number that ends sfdisk's node name ("chain.img5"): logical drives count on from 5.
unsigned long entryOf(const OrderedJson& node) {
  const std::string& name = node.get_ref<const std::string&>();
  return std::strtoul(name.c_str() + name.find_last_not_of("0123456789") + 1, nullptr, 10);
}

// The names of the types kChainScript uses.
std::string typeNameOf(unsigned long type) {
  switch (type) {
    case 0x05:
      return "Extended";
    case 0x07:
      return "HPFS/NTFS/exFAT";
    case 0x0C:
      return "FAT32 (LBA)";
    case 0x83:
      return "Linux";
  }
  return "type " + std::to_string(type) + " is not in the script";
}

// The partitions hold no file system; the extended partition, which holds the logical ones, is not probed.
OrderedJson partitionExtent(const OrderedJson& listed) {
  unsigned long type = std::strtoul(listed["type"].get<std::string>().c_str(), nullptr, 16);
  bool container = type == 0x05 || type == 0x0F || type == 0x85;
  OrderedJson probed = container ? OrderedJson() : OrderedJson("unknown");
  OrderedJson empty = container ? OrderedJson() : OrderedJson("");
  return OrderedJson{{"kind", "partition"},
                     {"start", listed["start"]},
                     {"length", listed["size"]},
                     {"block_size", kBlockSize},
                     {"format", "mbr"},
                     {"hidden", false},
                     {"container", container},
                     {"os_display_name", ""},
                     {"volume_file_system", ""},
                     {"volume_label", ""},
                     {"volume_serial_number", ""},
                     {"mbr_type", type},
                     {"boot", listed.value("bootable", false)},
                     {"entry", entryOf(listed["node"])},
                     {"mbr_type_name", typeNameOf(type)},
                     {"device", ""},
                     {"file_system", probed},
                     {"label", empty},
                     {"uuid", empty},
                     {"signatures", container ? OrderedJson() : OrderedJson::array()}};
}

// The MBR sector and the EBR sectors mmls finds, the partitions sfdisk lists (the primary slots and the logical
// drives; the extended partition is the one outer container), what is left of blocks 0 to 62 and the free run up
// to the first partition, by their first block: the extended partition before the EBR at its start, which it holds.
OrderedJson expectedExtents(const std::string& image) {
  std::vector<OrderedJson> extents;
  for (std::uint64_t sector : mmlsTableSectors(image)) {
    extents.push_back(tableExtent(sector, 1));
  }
  OrderedJson listing = sfdiskTable(image);
  for (const OrderedJson& listed : listing["partitions"]) {
    extents.push_back(partitionExtent(listed));
  }
  extents.push_back(tableExtent(1, 62, "unclaimed"));
  extents.push_back(OrderedJson{{"kind", "free"}, {"start", 63}, {"length", 2048 - 63}, {"block_size", kBlockSize}});
  std::stable_sort(extents.begin(), extents.end(), [](const OrderedJson& left, const OrderedJson& right) {
    return left["start"] != right["start"] ? left["start"] < right["start"] : left["length"] > right["length"];
  });
  return OrderedJson(extents);
}

struct ReadCase {
  const char* name;
  bool onLoopDevice;
};

void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }

const ReadCase kReadCases[] = {
    {"LoopDevice", true},
    {"ImageFileWithoutRoot", false},
};

class SystemLayout : public testing::TestWithParam<ReadCase> {};

TEST_P(SystemLayout, ListsTheTableSectorsTheOuterContainerAndTheLogicalDrives) {
  const ReadCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("chain.img");
  makeZeroFile(image, kImageBytes);
  writeLayout(image, kChainScript, {});
  OrderedJson expected = expectedExtents(image);
  ASSERT_EQ(expected.size(), 1u + 3u + 6u + 1u + 1u) << expected.dump(1);

  ProcessResult result{-1, std::string(), std::string()};
  // The host's device path of the drive read: none for an image file.
  std::string device;
  if (row.onLoopDevice) {
    quarn_test::LoopDevice loop(image);
    QUARN_REQUIRE_LOOP_DEVICE(loop);
    result = runTool({"--os", "--json", loop.getPath()});
    device = loop.getPath();
  } else {
    std::filesystem::permissions(std::filesystem::path(image).parent_path(), std::filesystem::perms::owner_all |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_exec);
    std::filesystem::permissions(image, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    result = runToolAsNobody({"--os", "--json", image});
    // Where the mounted volumes lie needs no access to their devices: no open is refused.
    EXPECT_EQ(linesNaming(result.err, {"Permission denied"}), "");
  }
  ASSERT_EQ(result.exitCode, 0) << result.err;
  OrderedJson doc = OrderedJson::parse(result.out);
  EXPECT_EQ(doc["reader"], "os");
  EXPECT_EQ(doc["device"], device);
  EXPECT_EQ(doc["geometry"], (OrderedJson{{"length", kImageBytes / kBlockSize}, {"block_size", kBlockSize}}));
  EXPECT_EQ(doc["default"], "mbr");
  EXPECT_EQ(doc["gpt"], OrderedJson());
  EXPECT_EQ(doc["mbr"]["signature"], "2a0b1c3d");
  EXPECT_EQ(doc["mbr"]["extents"], expected);
}

INSTANTIATE_TEST_SUITE_P(Reads, SystemLayout, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

struct UnclaimedCase {
  const char* name;
  std::string sfdiskScript;
  std::vector<std::vector<std::string>> commands;
  // The unclaimed pieces of blocks 0 to 62 as {start, length}; the table extents before them are structures.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> unclaimed;
};

void PrintTo(const UnclaimedCase& row, std::ostream* out) { *out << row.name; }

const UnclaimedCase kUnclaimedCases[] = {
    {"MBRFirstPartitionAt2048", "label: dos\nstart=2048, type=83\n", {}, {{1, 62}}},
    {"MBRFirstPartitionAt10", "label: dos\nstart=10, type=83\n", {}, {{1, 9}}},
    {"MBRWithoutPartitions", "label: dos\n", {}, {{1, 62}}},
    {"GPTAlignedAt2048", "", {{"sgdisk", "-n", "1:2048:+8M", "{}"}}, {{34, 29}}},
    {"GPTPartitionAt34", "", {{"sgdisk", "-a", "1", "-n", "1:34:+8M", "{}"}}, {}},
};

class UnclaimedBlocks : public testing::TestWithParam<UnclaimedCase> {};

// The system's view keeps the blocks among the first 63 that nothing claims as table-structure extents: the text
// calls them unclaimed rather than a table, and the JSON keeps their kind and says their role.
TEST_P(UnclaimedBlocks, AreToldApartFromTheTableStructures) {
  const UnclaimedCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  makeZeroFile(image, kImageBytes);
  writeLayout(image, row.sfdiskScript, row.commands);
  OrderedJson doc = runToolJson({"--os", "--json", image});
  const OrderedJson& table = doc[doc["default"].get<std::string>()];
  std::vector<std::pair<std::uint64_t, std::uint64_t>> unclaimed;
  for (const OrderedJson& extent : table["extents"]) {
    if (extent["kind"] != "partition_table") {
      EXPECT_FALSE(extent.contains("role")) << extent.dump();
    } else if (extent["role"] == "unclaimed") {
      unclaimed.emplace_back(extent["start"], extent["length"]);
    } else {
      EXPECT_EQ(extent["role"], "structure") << extent.dump();
    }
  }
  EXPECT_EQ(unclaimed, row.unclaimed);

  ProcessResult text = runTool({"--os", "--no-probe", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::vector<std::string> rows;
  for (const auto& piece : row.unclaimed) {
    rows.push_back(std::to_string(piece.first) + " " + std::to_string(piece.first + piece.second - 1));
  }
  std::vector<std::string> shown;
  std::istringstream lines(text.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::string kind, start, end;
    if (cells >> kind >> start >> end && kind == "unclaimed") {
      shown.push_back(start + " " + end);
    }
  }
  EXPECT_EQ(shown, rows) << text.out;
  // The raw reader adds no such blocks.
  ProcessResult raw = runTool({"--no-probe", image});
  EXPECT_EQ(raw.out.find("unclaimed"), std::string::npos) << raw.out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, UnclaimedBlocks, testing::ValuesIn(kUnclaimedCases),
                         [](const testing::TestParamInfo<UnclaimedCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tool_test
