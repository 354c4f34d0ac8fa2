// quarn-inspect's choice of block size for an image: a disk repartitioned at 512-byte blocks after it held a GPT
// of 4096-byte blocks keeps that GPT's header at byte 4096, and the disk is still read in 512-byte blocks.
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr std::uint64_t kImageBytes = 32ull * 1024 * 1024;

TEST(BlockSizeDetection, MBROverAFormerGPTOf4096ByteBlocksIsReadIn512ByteBlocks) {
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  makeZeroFile(image, kImageBytes);
  {
    std::unique_ptr<LoopDevice> loop = LoopDevice::attach(image, 4096);
    if (!loop) {
      GTEST_SKIP() << "no loop device for 4096-byte blocks on this machine";
    }
    writeLayout(loop->getPath(), "", {{"sgdisk", "-n", "1:256:+4M", "-t", "1:8300", "{}"}});
  }
  writeLayout(image, "label: dos\nstart=2048, size=8192, type=83\nstart=10240, size=4096, type=7\n", {});
  ASSERT_EQ(runChecked({"dd", "if=" + image, "bs=8", "count=1", "skip=512", "status=none"}), "EFI PART")
      << "the former GPT's header is gone";
  OrderedJson listing = sfdiskTable(image);

  OrderedJson doc = runToolJson({"--json", image});
  EXPECT_EQ(doc["geometry"], (OrderedJson{{"length", kImageBytes / 512}, {"block_size", 512}}));
  EXPECT_EQ(doc["default"], "mbr");
  std::size_t partition = 0;
  for (const OrderedJson& extent : doc["mbr"]["extents"]) {
    if (extent["kind"] != "partition") {
      continue;
    }
    ASSERT_LT(partition, listing["partitions"].size());
    EXPECT_EQ(extent["start"], listing["partitions"][partition]["start"]);
    EXPECT_EQ(extent["length"], listing["partitions"][partition]["size"]);
    EXPECT_EQ(extent["block_size"], 512);
    ++partition;
  }
  EXPECT_EQ(partition, listing["partitions"].size());
}

}  // namespace
}  // namespace tool_test
