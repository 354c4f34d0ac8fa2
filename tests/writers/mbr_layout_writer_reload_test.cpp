// reloadAfterWrite on real loop devices: a layout written onto a device whose partitions the kernel scans is
// reloaded, a device without partition scanning and an image file need no reload, and a device held by a mounted
// volume is refused as busy with the system's message.
#include "writers/mbr_layout_writer_support.h"

#include "support/loop_device.h"
#include "support/mounted_volume.h"
#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Outcome = quarn::ReloadResult::Outcome;

constexpr std::uint64_t kDiskBlocks = 65536;

class ReloadAfterWrite : public testing::Test {
 protected:
  void SetUp() override { quarn_test::makeSparseFile(image, kDiskBlocks * 512); }

  quarn_test::TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
};

TEST_F(ReloadAfterWrite, AnImageFileNeedsNoReload) {
  quarn::ReloadResult result = quarn::reloadAfterWrite(image.c_str());
  EXPECT_EQ(result.outcome, Outcome::NotNeeded);
  EXPECT_TRUE(result.message.isEmpty());
}

TEST_F(ReloadAfterWrite, ADeviceWithoutPartitionScanningNeedsNoReload) {
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  EXPECT_EQ(quarn::reloadAfterWrite(loop.getPath().c_str()).outcome, Outcome::NotNeeded);
}

TEST_F(ReloadAfterWrite, ALayoutWrittenOntoADeviceIsReloaded) {
  quarn_test::LoopDevice loop(image, 0, true);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  tavo::P<quarn::CMBRPartitionTable> table = quarn_test::mbrTableOf(
      0x600DD15C, {{1, 2048, 4096, 0x83, false}, {2, 8192, 40960, 0x05, false}, {5, 10240, 4096, 0x83, false}});
  quarn_test::writeMBRLayout(loop.getPath(), table.get(), kDiskBlocks);
  quarn::ReloadResult result = quarn::reloadAfterWrite(loop.getPath().c_str());
  EXPECT_EQ(result.outcome, Outcome::Reloaded);
  EXPECT_TRUE(result.message.isEmpty());
  EXPECT_EQ(quarn_test::osViewOf(loop.getPath()),
            (std::vector<std::string>{"signature 1611518300", "1@2048+4096 type 131", "2@8192+40960 type 5",
                                      "5@10240+4096 type 131"}));
}

// A mounted file system holds the device for itself, so that the kernel cannot drop and remake its partitions.
TEST_F(ReloadAfterWrite, ADeviceInUseIsRefusedAsBusy) {
  quarn_test::LoopDevice loop(image, 0, true);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  quarn_test::MountedVolume volume(loop.getPath(), quarn_test::MountedFileSystem::Ext4, "busy");
  if (!volume.isMounted()) {
    GTEST_SKIP() << volume.getSkipReason();
  }
  quarn::ReloadResult result = quarn::reloadAfterWrite(loop.getPath().c_str());
  EXPECT_EQ(result.outcome, Outcome::Busy);
  // The host's own words for the refusal.
  EXPECT_EQ(result.message, std::strerror(EBUSY));
}

}  // namespace
