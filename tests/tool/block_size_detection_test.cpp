// quarn-inspect's block size for an image file, which the library finds: a GPT written in 4096-byte blocks is read
// in them by the raw reader, the system reader and the check alike; a disk repartitioned at 512-byte blocks after
// it held such a GPT keeps that GPT's header at byte 4096 and is still read in 512-byte blocks; and an MBR of
// 4096-byte blocks, whose sectors say nothing of their size, is read in 512-byte blocks unless --block-size says.
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr std::uint64_t kImageBytes = 32ull * 1024 * 1024;

struct ImageCase {
  const char* name;
  // Written through a loop device of 4096-byte blocks.
  std::vector<std::string> largeBlockCommand;
  const char* largeBlockScript;
  // Written on the image file afterwards, in 512-byte blocks.
  const char* smallBlockScript;
  // Extra arguments of every run.
  std::vector<std::string> options;
  std::uint64_t expectedBlockSize;
  const char* expectedDefault;
};

void PrintTo(const ImageCase& row, std::ostream* out) { *out << row.name; }

const ImageCase kImageCases[] = {
    {"GPTOf4096ByteBlocks", {}, "label: gpt\nstart=256, size=1024, type=linux\nstart=1280, size=1024, type=linux\n",
     "", {}, 4096, "gpt"},
    {"MBROverAFormerGPTOf4096ByteBlocks", {"sgdisk", "-n", "1:256:+4M", "-t", "1:8300", "{}"}, "",
     "label: dos\nstart=2048, size=8192, type=83\nstart=10240, size=4096, type=7\n", {}, 512, "mbr"},
    {"MBROf4096ByteBlocksAtTheGivenBlockSize", {},
     "label: dos\nstart=256, size=512, type=83\nstart=768, size=1024, type=5\nstart=1024, size=256, type=83\n", "",
     {"--block-size", "4096"}, 4096, "mbr"},
};

std::vector<std::string> withOptions(const ImageCase& row, std::vector<std::string> args) {
  args.insert(args.begin(), row.options.begin(), row.options.end());
  return args;
}

class BlockSizeDetection : public testing::TestWithParam<ImageCase> {};

TEST_P(BlockSizeDetection, EveryReaderTakesTheImagesBlocks) {
  const ImageCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  makeZeroFile(image, kImageBytes);
  OrderedJson listing;
  {
    std::unique_ptr<LoopDevice> loop = LoopDevice::attach(image, 4096);
    if (!loop) {
      GTEST_SKIP() << "no loop device for 4096-byte blocks on this machine";
    }
    std::vector<std::vector<std::string>> commands;
    if (!row.largeBlockCommand.empty()) {
      commands.push_back(row.largeBlockCommand);
    }
    writeLayout(loop->getPath(), row.largeBlockScript, commands);
    listing = sfdiskTable(loop->getPath());
  }
  if (*row.smallBlockScript != '\0') {
    writeLayout(image, row.smallBlockScript, {});
    ASSERT_EQ(runChecked({"dd", "if=" + image, "bs=8", "count=1", "skip=512", "status=none"}), "EFI PART")
        << "the former GPT's header is gone";
    listing = sfdiskTable(image);
  }

  OrderedJson doc = runToolJson(withOptions(row, {"--json", image}));
  EXPECT_EQ(doc["geometry"],
            (OrderedJson{{"length", kImageBytes / row.expectedBlockSize}, {"block_size", row.expectedBlockSize}}));
  ASSERT_EQ(doc["default"], row.expectedDefault);
  std::vector<OrderedJson> partitions = partitionsOf(doc[row.expectedDefault]);
  ASSERT_LE(partitions.size(), listing["partitions"].size());
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(partitions[i]["start"], listing["partitions"][i]["start"]);
    EXPECT_EQ(partitions[i]["length"], listing["partitions"][i]["size"]);
    EXPECT_EQ(partitions[i]["block_size"], row.expectedBlockSize);
  }
  EXPECT_EQ(runTool(withOptions(row, {"--check", image})).exitCode, 0) << "the check finds an error";
  if (!row.options.empty()) {
    EXPECT_EQ(runToolJson({"--json", image})["geometry"]["block_size"], 512) << "an MBR's sectors tell no size";
  } else {
    OrderedJson system = runToolJsonAllowingWarnings({"--os", "--json", image});
    EXPECT_EQ(system["geometry"], doc["geometry"]);
    EXPECT_EQ(partitionsOf(system[row.expectedDefault]).size(), listing["partitions"].size());
  }
}

INSTANTIATE_TEST_SUITE_P(ToolImages, BlockSizeDetection, testing::ValuesIn(kImageCases),
                         [](const testing::TestParamInfo<ImageCase>& row) { return row.param.name; });

}  // namespace
}  // namespace tool_test
