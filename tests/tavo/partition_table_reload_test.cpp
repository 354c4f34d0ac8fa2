// winReloadDiskPartitionTable on simulated disks: the reload reaches the disk, and its failure is reported.
#include <tavo/errors.h>

#include "support/wide_string.h"
#include <tavo/file_handle.h>
#include <tavo/volumes.h>

#include <winapi/sim.h>

#include "string_printer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace sim = quarn_winapi::sim;

// Registers a simulated disk under a drive path, opens it and asks for reloads, then reads the
// simulator's count of reloads for that path. The disk is registered before openForReload() so
// that the path can be opened, and being declared first it also outlives the handle. One test
// counts reloads that succeed; the other plants a fault on the control code and examines the
// exception.
const WideString kDiskPath = WINAPI_TEXT("\\\\.\\PhysicalDrive424242");

tavo::CWindowsFileHandle openForReload() {
  return tavo::CWindowsFileHandle(quarn_test::stringOf(kDiskPath),
                                  GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
}

TEST(PartitionTableReloadTest, EachReloadReachesTheDisk) {
  sim::Disk disk;
  disk.image.resize(1024 * 1024);
  sim::ScopedDisk registered(kDiskPath, disk);
  tavo::CWindowsFileHandle file = openForReload();
  tavo::winReloadDiskPartitionTable(file.getHandle(), file.getPath());
  EXPECT_EQ(1u, sim::getReloadCount(kDiskPath));
  tavo::winReloadDiskPartitionTable(file.getHandle(), file.getPath());
  EXPECT_EQ(2u, sim::getReloadCount(kDiskPath));
}

TEST(PartitionTableReloadTest, AFailingReloadThrowsTheSystemError) {
  sim::Disk disk;
  disk.image.resize(1024 * 1024);
  disk.faults.push_back(sim::Fault::onDeviceIoControl(IOCTL_DISK_UPDATE_PROPERTIES, ERROR_ACCESS_DENIED));
  sim::ScopedDisk registered(kDiskPath, disk);
  tavo::CWindowsFileHandle file = openForReload();
  try {
    // This text differs from the path the handle was opened with, so the check of "path" below
    // proves that the error carries the argument.
    tavo::winReloadDiskPartitionTable(file.getHandle(), "the path as the caller names it");
    // Reached only when nothing was thrown; without it a reload that hides its failure would pass.
    ADD_FAILURE() << "a failed reload went unnoticed";
  } catch (const tavo::CSysError& error) {
    EXPECT_EQ(ERROR_ACCESS_DENIED, error.getSystemCode());
    EXPECT_EQ(tavo::String("DeviceIoControl(IOCTL_DISK_UPDATE_PROPERTIES)"), error.getProps().get("func"));
    EXPECT_EQ(tavo::String("winReloadDiskPartitionTable"), error.getProps().get("action"));
    EXPECT_EQ(tavo::String("the path as the caller names it"), error.getProps().get("path"));
  }
  EXPECT_EQ(0u, sim::getReloadCount(kDiskPath));
}

}  // namespace
