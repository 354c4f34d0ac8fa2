// The raw reader on real block devices: loop devices with 512- and 4096-byte logical sectors, partitioned by
// sfdisk, read by device path and by physical drive path.
#include "support/loop_device.h"
#include "support/tool_image.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace {

using quarn::CDiskExtent;
using quarn::CGPTPartition;

// 64 MiB gives 131072 blocks of 512 bytes or 16384 blocks of 4096, so every block number the test
// expects depends on the sector size of the case.
constexpr std::uint64_t kImageBytes = 64ull * 1024 * 1024;

struct LoopCase {
  unsigned sectorSize;
  std::uint64_t gptAreaBlocks;  // the entry array of 128 entries of 128 bytes, in blocks
};

class RawReaderLoopDevice : public ::testing::TestWithParam<LoopCase> {};

TEST_P(RawReaderLoopDevice, ReadsGPTInTheDevicesBlocks) {
  QUARN_REQUIRE_TOOL("sfdisk");
  quarn_test::TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, kImageBytes);
  quarn_test::LoopDevice loop(image, GetParam().sectorSize);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  // sfdisk counts start and size in the device's own sectors, so start 2048 is byte 1 MiB at 512
  // and byte 8 MiB at 4096; both fit in the image.
  quarn_test::runCommand(
      "printf 'label: gpt\\nstart=2048, size=512, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=\"data\"\\n' | "
      "sfdisk --quiet --no-reread --no-tell-kernel " + loop.getPath());
  nlohmann::json listing =
      nlohmann::json::parse(quarn_test::runCommand("sfdisk --json " + loop.getPath()))["partitiontable"];
  std::uint64_t blocks = kImageBytes / GetParam().sectorSize;

  // Both paths name the same loop device, and each gets a fresh reader, so nothing read through
  // the first path can satisfy the checks on the second.
  for (const std::string& path : {loop.getPath(), loop.getPhysicalDrivePath()}) {
    SCOPED_TRACE(path);
    quarn::CPartitionTableReader_Own reader;
    reader.readFromDisk(path.c_str());
    EXPECT_EQ(reader.getDiskGeometry()->getBlockSize(), GetParam().sectorSize);
    EXPECT_EQ(reader.getDiskGeometry()->getLength(), blocks);
    ASSERT_TRUE(reader.getGPTTable());
    EXPECT_FALSE(reader.getMBRTable());
    tavo::TArray<tavo::P<CDiskExtent>>& extents = reader.getGPTTable()->getDiskExtentArray();
    // The two table areas come first and the single partition last, which is why the partition is
    // taken from index 2.
    ASSERT_EQ(extents.getCount(), 3u);
    // The 2 stands for block 0 and the primary header, so the first extent is 34 blocks long at
    // 512 bytes and 6 at 4096.
    EXPECT_EQ(extents[0]->getLength(), GetParam().gptAreaBlocks + 2);
    // The backup area is the entry array followed by one header in the last block: it starts at
    // 131072 - 32 - 1 = 131039, or at 16384 - 4 - 1 = 16379.
    EXPECT_EQ(extents[1]->getStart(), blocks - GetParam().gptAreaBlocks - 1);
    tavo::P<CGPTPartition> partition = extents[2].cast<CGPTPartition>();
    ASSERT_TRUE(partition);
    EXPECT_EQ(partition->getStart(), listing["partitions"][0]["start"].get<std::uint64_t>());
    EXPECT_EQ(partition->getLength(), listing["partitions"][0]["size"].get<std::uint64_t>());
    EXPECT_EQ(partition->getBlockSize(), GetParam().sectorSize);
    EXPECT_EQ(partition->getGPTName(), "data");
    EXPECT_EQ(reader.getGPTTable()->getDiskSignatureString().toUTF8(), listing["id"].get<std::string>());
  }
}

// 128 entries of 128 bytes are 16384 bytes, hence 32 blocks of 512 or 4 of 4096.
INSTANTIATE_TEST_SUITE_P(SectorSizes, RawReaderLoopDevice,
                         ::testing::Values(LoopCase{512, 32}, LoopCase{4096, 4}),
                         [](const ::testing::TestParamInfo<LoopCase>& row) {
                           return "sectors" + std::to_string(row.param.sectorSize);
                         });

}  // namespace
