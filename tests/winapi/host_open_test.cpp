// Opening on the host: what is neither a regular file nor a block device is refused at once (a FIFO cannot hang
// the caller), host failures arrive as the Windows codes for the same fault with the errno they stand for, and the
// partition-table reload.
#include "support/host_files.h"
#include "support/loop_device.h"
#include "support/tool_image.h"
#include "winapi/winapi_test_support.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using winapi_test::OpenedHandle;
using winapi_test::wide;

DWORD openError(const std::string& path, DWORD access = GENERIC_READ) {
  OpenedHandle handle(wide(path), access);
  return handle.isOpen() ? ERROR_SUCCESS : GetLastError();
}

TEST(HostOpen, HostFailuresBecomeTheWindowsCodesForTheSameFault) {
  QUARN_REQUIRE_LINUX_HOST();
  quarn_test::TempDirectory scratch;
  std::string fifo = scratch.getFilePath("fifo");
  quarn_test::makeFifo(fifo);
  std::string loop = scratch.getFilePath("loop");
  quarn_test::makeSymbolicLink(loop, loop);
  std::string file = scratch.getFilePath("file");
  quarn_test::makeSparseFile(file, 512);
  struct Row {
    const char* name;
    std::string path;
    DWORD access;
    DWORD error;
    // The host's errno the code stands for, which a caller words the failure with.
    int hostErrno;
  };
  const Row rows[] = {
      {"a FIFO with no writer", fifo, GENERIC_READ, ERROR_NOT_SUPPORTED, EOPNOTSUPP},
      // Opening a FIFO's write end without a reader fails at once without blocking: ENXIO.
      {"a FIFO with no reader", fifo, GENERIC_WRITE, ERROR_FILE_NOT_FOUND, ENXIO},
      {"a character device", "/dev/null", GENERIC_READ, ERROR_NOT_SUPPORTED, EOPNOTSUPP},
      {"a directory", scratch.getPath(), GENERIC_READ, ERROR_ACCESS_DENIED, EISDIR},
      {"a symbolic link loop", loop, GENERIC_READ, ERROR_CANT_RESOLVE_FILENAME, ELOOP},
      {"a name longer than a component may be", scratch.getFilePath(std::string(300, 'n')), GENERIC_READ,
       ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {"a file taken for a directory", file + "/inner", GENERIC_READ, ERROR_PATH_NOT_FOUND, ENOTDIR},
      {"a missing file", scratch.getFilePath("missing"), GENERIC_READ, ERROR_FILE_NOT_FOUND, ENOENT},
      {"a file in a missing directory", scratch.getFilePath("missing/file"), GENERIC_READ, ERROR_PATH_NOT_FOUND,
       ENOENT},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(openError(row.path, row.access), row.error) << row.name;
    EXPECT_EQ(GetLastHostErrno(), row.hostErrno) << row.name;
  }
}

// The errno stays with the failure it came from: a code set afterwards, even the same one, stands for none.
TEST(HostOpen, ALastErrorSetByTheCallerStandsForNoErrno) {
  QUARN_REQUIRE_LINUX_HOST();
  quarn_test::TempDirectory scratch;
  ASSERT_EQ(openError(scratch.getFilePath("missing")), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(GetLastHostErrno(), ENOENT);
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastHostErrno(), 0);
}

// The kernel here builds no partition devices from the table it re-reads, so what shows is that the reload reaches
// a disk that scans partitions and is refused by one that does not.
TEST(HostOpen, ReloadRereadsTheTableOfALoopDeviceThatScansPartitions) {
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 16ull << 20);
  quarn_test::LoopDevice scanning(image, 0, true);
  QUARN_REQUIRE_LOOP_DEVICE(scanning);
  quarn_test::LoopDevice plain(image);
  QUARN_REQUIRE_LOOP_DEVICE(plain);
  quarn_test::runCommand("printf 'label: dos\\nstart=2048, size=8192, type=83\\n' | sfdisk -q --no-reread '" +
                         image + "'");
  OpenedHandle disk(wide(scanning.getPhysicalDrivePath()), GENERIC_READ | GENERIC_WRITE);
  ASSERT_TRUE(disk.isOpen()) << GetLastError();
  DWORD bytesReturned = 0;
  ASSERT_TRUE(DeviceIoControl(disk.get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &bytesReturned,
                              nullptr))
      << GetLastError();

  OpenedHandle notScanning(wide(plain.getPhysicalDrivePath()), GENERIC_READ | GENERIC_WRITE);
  EXPECT_FALSE(DeviceIoControl(notScanning.get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0,
                               &bytesReturned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  OpenedHandle file(wide(image), GENERIC_READ | GENERIC_WRITE);
  EXPECT_FALSE(DeviceIoControl(file.get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &bytesReturned,
                               nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
}

}  // namespace
