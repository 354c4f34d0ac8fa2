// Simulated disks: they take precedence over the host, serve reads, writes and the geometry, and fail where a
// test injects a fault.
#include "support/tool_image.h"
#include "winapi/winapi_test_support.h"

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quarn_winapi::sim::Disk;
using quarn_winapi::sim::Fault;
using quarn_winapi::sim::ScopedDisk;
using winapi_test::OpenedHandle;
using winapi_test::seekTo;
using winapi_test::wide;

// The path of the simulated disk in all tests but the first, which puts its disk over a real file
// instead.
const WideString kDrivePath = WINAPI_TEXT("\\\\.\\PhysicalDrive4242");

// Fills each sector with its index plus one, so a byte read back tells which sector it came from:
// byte 1536 of a disk with 512-byte sectors is in sector 3 and holds 4. The value is cut to a byte
// and repeats after 256 sectors. The sector size divides here and must not be 0.
Disk diskOf(std::size_t sectors, DWORD bytesPerSector = 512, std::vector<Fault> faults = {}) {
  Disk disk;
  disk.image.resize(sectors * bytesPerSector);
  for (std::size_t i = 0; i < disk.image.size(); ++i) {
    disk.image[i] = static_cast<unsigned char>(i / bytesPerSector + 1);
  }
  disk.bytesPerSector = bytesPerSector;
  disk.faults = std::move(faults);
  return disk;
}

// The outcome of one read, with ERROR_SUCCESS as the error when it succeeded.
struct Transfer {
  BOOL succeeded;
  DWORD error;
  DWORD count;
};

// ReadFile gets no OVERLAPPED and so starts at the file pointer, which is why the seek comes
// first. The last error is taken straight after the read.
Transfer readAt(HANDLE handle, LONGLONG offset, void* buffer, DWORD size) {
  Transfer transfer{};
  seekTo(handle, offset);
  transfer.succeeded = ReadFile(handle, buffer, size, &transfer.count, nullptr);
  transfer.error = transfer.succeeded ? ERROR_SUCCESS : GetLastError();
  return transfer;
}

// The same path is opened twice: inside the block it leads to the simulated sector of ones, after
// it to the file on the host, whose text is unchanged.
TEST(SimulatedDisk, TakesPrecedenceOverTheHostWhileRegistered) {
  quarn_test::TempDirectory scratch;
  std::string path = scratch.getFilePath("disk.img");
  std::ofstream(path) << "host";
  char bytes[4] = {};
  {
    ScopedDisk simulated(wide(path), diskOf(1));
    OpenedHandle device(wide(path), GENERIC_READ);
    ASSERT_TRUE(readAt(device.get(), 0, bytes, 4).succeeded);
    EXPECT_EQ(std::string(bytes, 4), std::string("\x01\x01\x01\x01"));
  }
  OpenedHandle host(wide(path), GENERIC_READ);
  ASSERT_TRUE(readAt(host.get(), 0, bytes, 4).succeeded);
  EXPECT_EQ(std::string(bytes, 4), "host");
}

// The handle is opened with CreateFileW and not held by an OpenedHandle of the inner block, which
// would close it together with the registration. It must therefore be closed by hand at the end.
TEST(SimulatedDisk, PathsMatchWithoutCaseAndHandlesOutliveTheRegistration) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  {
    ScopedDisk simulated(kDrivePath, diskOf(4));
    handle = CreateFileW(WINAPI_TEXT("\\\\.\\PHYSICALdrive4242"), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  }
  OpenedHandle gone(kDrivePath, GENERIC_READ);
  EXPECT_FALSE(gone.isOpen());
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  unsigned char sector[512];
  // Offset 1536 is the start of sector 3, filled with 4: the handle still reads the image although
  // its path can no longer be opened.
  Transfer transfer = readAt(handle, 1536, sector, 512);
  EXPECT_TRUE(transfer.succeeded);
  EXPECT_EQ(sector[0], 4);
  EXPECT_TRUE(CloseHandle(handle));
}

TEST(SimulatedDisk, ReportsItsSectorSizeAndKeepsUnbufferedTransfersToIt) {
  for (DWORD bytesPerSector : {512u, 4096u, 0u}) {
    SCOPED_TRACE(bytesPerSector);
    // For the case of a reported size of 0 the image is built with 512, since diskOf divides by
    // the size; the reported value is set afterwards.
    Disk disk = diskOf(8, bytesPerSector == 0 ? 512 : bytesPerSector);
    disk.bytesPerSector = bytesPerSector;
    ScopedDisk simulated(kDrivePath, disk);
    OpenedHandle device(kDrivePath, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
    DISK_GEOMETRY_EX geometry{};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(device.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                                sizeof(geometry), &returned, nullptr));
    EXPECT_EQ(geometry.Geometry.BytesPerSector, bytesPerSector);
    EXPECT_EQ(geometry.DiskSize.QuadPart, static_cast<LONGLONG>(disk.image.size()));
    EXPECT_EQ(geometry.Geometry.Cylinders.QuadPart, 0);
    alignas(4096) static unsigned char buffer[4096];
    // Offset and buffer are aligned to 4096, so only the size can be wrong. 512 bytes are part of
    // a 4096-byte sector and are refused; they pass on the disk with 512-byte sectors and on the
    // one that reports 0.
    Transfer partial = readAt(device.get(), 0, buffer, 512);
    EXPECT_EQ(partial.succeeded != FALSE, bytesPerSector != 4096);
    EXPECT_EQ(partial.error, bytesPerSector == 4096 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
  }
}

// A disk that refuses unaligned transfers holds buffered handles to its sectors too, as Windows holds them on
// disks and volumes, and a refused write changes nothing.
TEST(SimulatedDisk, RefusingUnalignedTransfersHoldsBufferedHandlesToSectors) {
  Disk disk = diskOf(8, 4096);
  disk.refusesUnalignedTransfers = true;
  ScopedDisk simulated(kDrivePath, disk);
  OpenedHandle device(kDrivePath, GENERIC_READ | GENERIC_WRITE);
  // Two sectors, because the unaligned case uses bytes 512 to 4607.
  alignas(4096) static unsigned char buffer[2 * 4096];
  struct Case {
    const char* name;
    LONGLONG offset;
    std::size_t bufferOffset;
    DWORD size;
    DWORD error;
  };
  // Each refused row breaks one condition, in turn the size, the offset and the buffer's address.
  // All three aim at the first sector, which is the one checked after the loop.
  const Case cases[] = {
      {"whole sectors", 4096, 0, 4096, ERROR_SUCCESS},
      {"part of a sector", 0, 0, 512, ERROR_INVALID_PARAMETER},
      {"from inside a sector", 512, 0, 4096, ERROR_INVALID_PARAMETER},
      {"into an unaligned buffer", 0, 512, 4096, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transfer read = readAt(device.get(), c.offset, buffer + c.bufferOffset, c.size);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.count, c.error == ERROR_SUCCESS ? c.size : 0u);
    DWORD written = 0;
    ASSERT_TRUE(seekTo(device.get(), c.offset));
    // 0xEE differs from the fill of every sector, so a refused write that reached the image would
    // show in the last read.
    std::memset(buffer, 0xEE, sizeof(buffer));
    BOOL wrote = WriteFile(device.get(), buffer + c.bufferOffset, c.size, &written, nullptr);
    EXPECT_EQ(wrote ? ERROR_SUCCESS : GetLastError(), c.error);
  }
  Transfer whole = readAt(device.get(), 0, buffer, 4096);
  ASSERT_TRUE(whole.succeeded);
  EXPECT_EQ(buffer[0], 1) << "the refused writes left the first sector as it was";
}

// The read fault covers bytes 2560 up to but not including 3072, which is sector 5. A read fails
// when it touches any of them: 512 bytes from 2048 end just before the range and pass, 513 reach
// byte 2560 and fail. A failed read reports a count of 0, even where sound sectors come before the
// bad one.
TEST(SimulatedDisk, InjectedFaultsFailTheirCallsOnly) {
  ScopedDisk simulated(kDrivePath, diskOf(16, 512,
                                          {Fault::onRead(ERROR_CRC, 5 * 512, 6 * 512),
                                           Fault::onWrite(ERROR_WRITE_PROTECT),
                                           Fault::onDeviceIoControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, ERROR_NOT_READY)}));
  OpenedHandle device(kDrivePath, GENERIC_READ | GENERIC_WRITE);
  ASSERT_TRUE(device.isOpen());
  unsigned char buffer[4 * 512];
  struct ReadCase {
    LONGLONG offset;
    DWORD size;
    DWORD expectedError;
  };
  const ReadCase reads[] = {
      {0, 4 * 512, ERROR_SUCCESS},         {4 * 512, 512, ERROR_SUCCESS},   {4 * 512, 513, ERROR_CRC},
      {5 * 512 + 511, 1, ERROR_CRC},       {6 * 512, 4 * 512, ERROR_SUCCESS}, {2 * 512, 4 * 512, ERROR_CRC},
  };
  for (const ReadCase& read : reads) {
    SCOPED_TRACE(read.offset);
    Transfer transfer = readAt(device.get(), read.offset, buffer, read.size);
    EXPECT_EQ(transfer.error, read.expectedError);
    EXPECT_EQ(transfer.count, read.expectedError == ERROR_SUCCESS ? read.size : 0u);
  }
  DWORD count = 0;
  // The write fault is given no range, so the write fails wherever the file pointer stands.
  EXPECT_FALSE(WriteFile(device.get(), buffer, 512, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
  DISK_GEOMETRY_EX geometry{};
  EXPECT_FALSE(DeviceIoControl(device.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                               sizeof(geometry), &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  // The control fault is bound to its code; this other code gets the answer for one the disk does
  // not know.
  EXPECT_FALSE(DeviceIoControl(device.get(), 0x00070000u, nullptr, 0, &geometry, sizeof(geometry), &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
}

// The path is registered, so the failure is the fault's own error and not the ERROR_FILE_NOT_FOUND
// of a missing disk.
TEST(SimulatedDisk, OpenFaultFailsCreateFile) {
  ScopedDisk simulated(kDrivePath, diskOf(1, 512, {Fault::onOpen(ERROR_SHARING_VIOLATION)}));
  OpenedHandle device(kDrivePath, GENERIC_READ);
  EXPECT_FALSE(device.isOpen());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

// The disk has 1024 bytes. Two bytes at 510 fill the end of the first sector; two at 1023 would
// end at 1025, so the whole write is refused and byte 1023 keeps its 2.
TEST(SimulatedDisk, WritesChangeTheImageButNeverGrowIt) {
  ScopedDisk simulated(kDrivePath, diskOf(2));
  OpenedHandle writer(kDrivePath, GENERIC_WRITE);
  DWORD count = 0;
  ASSERT_TRUE(seekTo(writer.get(), 510));
  ASSERT_TRUE(WriteFile(writer.get(), "\x55\xAA", 2, &count, nullptr));
  ASSERT_TRUE(seekTo(writer.get(), 1023));
  EXPECT_FALSE(WriteFile(writer.get(), "ab", 2, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SECTOR_NOT_FOUND);
  // A second handle sees the first one's write, since both work on the registered image. Asking
  // for 1030 bytes is no error: the read stops at the end and returns 1024.
  OpenedHandle reader(kDrivePath, GENERIC_READ);
  unsigned char bytes[1030] = {};
  Transfer transfer = readAt(reader.get(), 0, bytes, sizeof(bytes));
  ASSERT_TRUE(transfer.succeeded);
  EXPECT_EQ(transfer.count, 1024u);
  EXPECT_EQ(bytes[509], 1);
  EXPECT_EQ(bytes[510], 0x55);
  EXPECT_EQ(bytes[511], 0xAA);
  EXPECT_EQ(bytes[1023], 2);
}

}  // namespace
