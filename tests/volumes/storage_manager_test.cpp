// CStorageManager: one instance per process, also when the first callers race, and the partition-table reload on
// simulated and real drives. Under ctest each test runs in a process of its own, so each can be the first caller.
#include "support/loop_device.h"
#include "support/simulated_layout.h"
#include "support/tool_image.h"
#include "support/wide_string.h"

#include <quarn/volumes.h>

#include <tavo/errors.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using quarn::CStorageManager;

TEST(StorageManager, FirstCallersRacingGetTheOneInstance) {
  std::atomic<int> ready{0};
  tavo::P<CStorageManager> seen[2];
  auto first = [&](int index) {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    seen[index] = CStorageManager::get();
  };
  std::thread one(first, 0);
  std::thread two(first, 1);
  one.join();
  two.join();
  ASSERT_TRUE(seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(CStorageManager::get(), seen[0]);
  EXPECT_TRUE(CStorageManager::globalInstanceGuard().isInit());
  // The holder's reference and the three handed out here.
  EXPECT_EQ(seen[0]->getRefCount(), 3);
}

// A holder left without an instance (after unload, or with its guard set before the first call) never gains one:
// get() says so at once instead of waiting. A process of its own, so that no earlier get() made the instance.
TEST(StorageManager, GetWithoutAnInstanceFailsInsteadOfWaiting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CStorageManager::globalInstanceGuard().testAndSetInit();
        try {
          CStorageManager::get();
        } catch (const tavo::CError& error) {
          std::fprintf(stderr, "%s\n", error.getMessage().toUTF8().c_str());
          std::exit(0);
        }
        std::exit(1);
      },
      testing::ExitedWithCode(0), "has no instance to give");
}

TEST(StorageManager, ReloadAsksTheDriveToRereadItsTable) {
  const WideString path = quarn_test::physicalDrivePath(4343);
  quarn_winapi::sim::ScopedDisk disk(path, quarn_test::simulatedDisk(2048));
  CStorageManager::get()->reloadPartitionTable(quarn_test::stringOf(path));
  EXPECT_EQ(quarn_winapi::sim::getReloadCount(path), 1u);
}

TEST(StorageManager, FailingReloadIsTheSystemError) {
  const WideString path = quarn_test::physicalDrivePath(4344);
  quarn_winapi::sim::Disk failing = quarn_test::simulatedDisk(2048);
  failing.faults = {quarn_winapi::sim::Fault::onDeviceIoControl(IOCTL_DISK_UPDATE_PROPERTIES, ERROR_NOT_READY)};
  quarn_winapi::sim::ScopedDisk disk(path, failing);
  const tavo::String pathText = quarn_test::stringOf(path);
  EXPECT_THROW(CStorageManager::get()->reloadPartitionTable(pathText), tavo::CSysError);
  EXPECT_EQ(quarn_winapi::sim::getReloadCount(path), 0u);
  EXPECT_THROW(CStorageManager::get()->reloadPartitionTable("\\\\.\\PhysicalDrive4345"), tavo::CSysError);
}

bool kernelShowsPartition(const std::string& loopPath, int number) {
  std::string name = loopPath.substr(loopPath.rfind('/') + 1);
  struct stat status;
  return stat(("/sys/block/" + name + "/" + name + "p" + std::to_string(number)).c_str(), &status) == 0;
}

// The kernel learns of a partition added behind its back only when told to re-read the table.
TEST(StorageManager, ReloadMakesTheKernelSeeANewPartition) {
  QUARN_REQUIRE_TOOL("sfdisk");
  quarn_test::TempDirectory scratch;
  const std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 16 * 1024 * 1024);
  quarn_test::runCommand("printf 'label: dos\\nstart=2048, size=4096, type=83\\n' | sfdisk --quiet " + image);
  quarn_test::LoopDevice loop(image, 0, true);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  quarn_test::runCommand("udevadm settle 2>/dev/null || true");
  if (!kernelShowsPartition(loop.getPath(), 1)) {
    GTEST_SKIP() << "the kernel here does not show the partitions of " << loop.getPath();
  }
  quarn_test::runCommand("printf 'start=6144, size=4096, type=83\\n' | sfdisk --quiet --append --no-reread "
                         "--no-tell-kernel " + loop.getPath());
  ASSERT_FALSE(kernelShowsPartition(loop.getPath(), 2));

  CStorageManager::get()->reloadPartitionTable(loop.getPhysicalDrivePath().c_str());
  EXPECT_TRUE(kernelShowsPartition(loop.getPath(), 2));
}

std::size_t openFileCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// A loop device whose partitions the kernel does not scan cannot reload; the drive is closed all the same.
TEST(StorageManager, FailingReloadOfARealDriveClosesIt) {
  quarn_test::TempDirectory scratch;
  const std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 16 * 1024 * 1024);
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  tavo::P<CStorageManager> manager = CStorageManager::get();
  std::size_t openBefore = openFileCount();
  EXPECT_THROW(manager->reloadPartitionTable(loop.getPhysicalDrivePath().c_str()), tavo::CSysError);
  EXPECT_EQ(openFileCount(), openBefore);
}

}  // namespace
