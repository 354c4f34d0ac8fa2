// The drive-layout, volume-extent, device-number, access-alignment and reload control codes on simulated disks,
// with Windows' answers to short buffers.
#include "winapi/winapi_test_support.h"

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

using quarn_winapi::sim::Disk;
using quarn_winapi::sim::Fault;
using quarn_winapi::sim::ScopedDisk;
using winapi_test::OpenedHandle;

// Each test registers its disk under this one path with ScopedDisk and only then opens the path,
// so the registration has to stand before the OpenedHandle is built. The registration ends with
// its scope, which lets the next test put a different disk under the same path.
const WideString kDrivePath = WINAPI_TEXT("\\\\.\\PhysicalDrive4243");

// The outcome of one control call. The error is ERROR_SUCCESS whenever the call succeeded, so a
// table of cases can compare the error alone and need not look at the flag.
struct ControlAnswer {
  BOOL succeeded;
  DWORD error;
  DWORD bytesReturned;
};

// Sends a code that takes no input; the property query, which needs one, calls DeviceIoControl
// itself. The last error is cleared first, so that an error left by an earlier call cannot pass
// for this one's, and it is read right after the call, before another call can replace it.
ControlAnswer control(HANDLE handle, DWORD code, void* out, DWORD outSize) {
  ControlAnswer answer{};
  // A count no test here expects. Where a test then finds 0, the call itself has set it.
  answer.bytesReturned = 999;
  SetLastError(ERROR_SUCCESS);
  answer.succeeded = DeviceIoControl(handle, code, nullptr, 0, out, outSize, &answer.bytesReturned, nullptr);
  answer.error = answer.succeeded ? ERROR_SUCCESS : GetLastError();
  return answer;
}

// An image of 64 sectors of 512 bytes, 32768 zero bytes in all. It carries no layout, extents or
// device number; a test that wants one of those answered sets it before registering the disk.
Disk smallDisk() {
  Disk disk;
  disk.image.assign(64 * 512, 0);
  return disk;
}

// Builds the bytes of a GPT layout with two partitions that lie end to end. PartitionCount stays 0
// in the header given here, yet the layout test reads 2 from the result: makeDriveLayout takes the
// count from the entries.
std::vector<unsigned char> gptLayout() {
  DRIVE_LAYOUT_INFORMATION_EX header{};
  header.PartitionStyle = PARTITION_STYLE_GPT;
  header.Gpt.MaxPartitionCount = 128;
  header.Gpt.StartingUsableOffset.QuadPart = 34 * 512;
  PARTITION_INFORMATION_EX first{};
  first.PartitionStyle = PARTITION_STYLE_GPT;
  first.StartingOffset.QuadPart = 1024 * 1024;
  first.PartitionLength.QuadPart = 8 * 1024 * 1024;
  first.PartitionNumber = 1;
  // Eight bytes are the four 16-bit characters of the name without a terminator; the rest of the
  // field is already zero.
  std::memcpy(first.Gpt.Name, WINAPI_TEXT("data"), 8);
  // The copy keeps the style, length and name. The first partition starts at 1 MiB and is 8 MiB
  // long, so the second starts at 9 MiB, where the first ends.
  PARTITION_INFORMATION_EX second = first;
  second.StartingOffset.QuadPart = 9 * 1024 * 1024;
  second.PartitionNumber = 2;
  return quarn_winapi::sim::makeDriveLayout(header, {first, second});
}

// The layout must come back byte for byte, and the buffer must hold all of it: there is no partial
// answer as there is for volume extents.
TEST(SimulatedControls, DriveLayoutComesBackAsItStands) {
  Disk disk = smallDisk();
  disk.driveLayout = gptLayout();
  ScopedDisk simulated(kDrivePath, disk);
  OpenedHandle device(kDrivePath, GENERIC_READ);
  const DWORD layoutBytes = static_cast<DWORD>(disk.driveLayout.size());
  // A header of 48 bytes and two entries of 144 make 336, the size on which the short-buffer
  // checks below turn.
  ASSERT_EQ(layoutBytes, 48u + 2 * 144u);
  std::vector<unsigned char> out(4096, 0xEE);
  ControlAnswer whole = control(device.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, out.data(), 4096);
  ASSERT_TRUE(whole.succeeded) << whole.error;
  EXPECT_EQ(whole.bytesReturned, layoutBytes);
  EXPECT_TRUE(std::equal(disk.driveLayout.begin(), disk.driveLayout.end(), out.begin()));
  DRIVE_LAYOUT_INFORMATION_EX header{};
  // Copies just the part before the first entry, which is where the counts stand.
  std::memcpy(&header, out.data(), offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry));
  EXPECT_EQ(header.PartitionCount, 2u);
  EXPECT_EQ(header.Gpt.MaxPartitionCount, 128u);

  std::fill(out.begin(), out.end(), 0xEE);
  // The edge from both sides: 336 bytes are enough, 335 are refused with nothing reported as
  // returned.
  ControlAnswer exact = control(device.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, out.data(), layoutBytes);
  EXPECT_TRUE(exact.succeeded);
  ControlAnswer oneShort = control(device.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, out.data(), layoutBytes - 1);
  EXPECT_FALSE(oneShort.succeeded);
  EXPECT_EQ(oneShort.error, ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(oneShort.bytesReturned, 0u);
}

// The disk is registered but was given none of the three answers. The 512-byte buffer has ample
// room for a short answer, so the refusal comes from the lack of an answer and not from the size.
TEST(SimulatedControls, DiskWithoutAnAnswerIsAnIncorrectFunction) {
  ScopedDisk simulated(kDrivePath, smallDisk());
  OpenedHandle device(kDrivePath, GENERIC_READ);
  unsigned char out[512];
  for (DWORD code : {IOCTL_DISK_GET_DRIVE_LAYOUT_EX, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS,
                     IOCTL_STORAGE_GET_DEVICE_NUMBER}) {
    SCOPED_TRACE(code);
    ControlAnswer answer = control(device.get(), code, out, sizeof(out));
    EXPECT_FALSE(answer.succeeded);
    EXPECT_EQ(answer.error, ERROR_INVALID_FUNCTION);
  }
}

// Start and length are in bytes, as in DISK_EXTENT itself.
DISK_EXTENT extentOf(DWORD diskNumber, LONGLONG start, LONGLONG length) {
  DISK_EXTENT extent{};
  extent.DiskNumber = diskNumber;
  extent.StartingOffset.QuadPart = start;
  extent.ExtentLength.QuadPart = length;
  return extent;
}

// The caller's way: one extent's room first, then the room NumberOfDiskExtents asks for.
TEST(SimulatedControls, VolumeExtentsAskForMoreRoomThenFit) {
  Disk disk = smallDisk();
  // The disk numbers 0, 3, 1 are not in order, so the comparison at the end also shows that the
  // extents come back in the order given.
  disk.volumeExtents = {extentOf(0, 1048576, 4096), extentOf(3, 0, 8192), extentOf(1, 512, 1024)};
  ScopedDisk simulated(kDrivePath, disk);
  OpenedHandle device(kDrivePath, GENERIC_READ);
  // Room for 8 bytes before the array and one extent of 24: exactly one VOLUME_DISK_EXTENTS.
  std::vector<unsigned char> out(32, 0xEE);
  ControlAnswer first = control(device.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, out.data(), 32);
  EXPECT_FALSE(first.succeeded);
  EXPECT_EQ(first.error, ERROR_MORE_DATA);
  // The call fails and still fills the buffer: the count of all three extents and the first of
  // them are valid, and the caller sizes its retry from that count.
  EXPECT_EQ(first.bytesReturned, 32u);
  VOLUME_DISK_EXTENTS head{};
  std::memcpy(&head, out.data(), sizeof(head));
  ASSERT_EQ(head.NumberOfDiskExtents, 3u);
  EXPECT_EQ(head.Extents[0].StartingOffset.QuadPart, 1048576);

  // 3 * 24 + 32 is 104 bytes, more than the 80 needed, so the count checked below is the size of
  // the answer and not that of the buffer.
  out.assign(head.NumberOfDiskExtents * sizeof(DISK_EXTENT) + 32, 0xEE);
  ControlAnswer retry =
      control(device.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, out.data(), static_cast<DWORD>(out.size()));
  ASSERT_TRUE(retry.succeeded) << retry.error;
  EXPECT_EQ(retry.bytesReturned, 8u + 3 * 24u);
  for (std::size_t i = 0; i < disk.volumeExtents.size(); ++i) {
    SCOPED_TRACE(i);
    DISK_EXTENT extent{};
    // Extent i lies at 8 + i * 24, so the second is at 32. It is copied out because the buffer is
    // plain bytes.
    std::memcpy(&extent, out.data() + offsetof(VOLUME_DISK_EXTENTS, Extents) + i * sizeof(DISK_EXTENT),
                sizeof(extent));
    EXPECT_EQ(extent.DiskNumber, disk.volumeExtents[i].DiskNumber);
    EXPECT_EQ(extent.StartingOffset.QuadPart, disk.volumeExtents[i].StartingOffset.QuadPart);
    EXPECT_EQ(extent.ExtentLength.QuadPart, disk.volumeExtents[i].ExtentLength.QuadPart);
  }
}

// Two extents need 8 + 2 * 24 = 56 bytes. Only whole extents are returned: 55 bytes hold one
// extent and 23 bytes of the next, so the answer stops at 32, while 200 bytes get the same 56 as
// an exact fit.
TEST(SimulatedControls, VolumeExtentsBufferSizes) {
  Disk disk = smallDisk();
  disk.volumeExtents = {extentOf(2, 4096, 4096), extentOf(2, 65536, 4096)};
  ScopedDisk simulated(kDrivePath, disk);
  OpenedHandle device(kDrivePath, GENERIC_READ);
  struct Case {
    DWORD outSize;
    DWORD error;
    DWORD bytesReturned;
  };
  // Below a whole VOLUME_DISK_EXTENTS the volume manager refuses the buffer outright.
  const Case cases[] = {{0, ERROR_INVALID_PARAMETER, 0},  {8, ERROR_INVALID_PARAMETER, 0},
                        {31, ERROR_INVALID_PARAMETER, 0}, {32, ERROR_MORE_DATA, 32},
                        {55, ERROR_MORE_DATA, 32},        {56, ERROR_SUCCESS, 56},
                        {200, ERROR_SUCCESS, 56}};
  std::vector<unsigned char> out(256);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outSize);
    ControlAnswer answer = control(device.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, out.data(), c.outSize);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_EQ(answer.bytesReturned, c.bytesReturned);
  }
}

// The number is answered even to a handle opened with access 0. The fields start at 99, so the
// partition number 0, which stands for the whole disk, must have been written by the call.
TEST(SimulatedControls, DeviceNumberNamesAWholeDisk) {
  Disk disk = smallDisk();
  disk.deviceNumber = 7;
  ScopedDisk simulated(kDrivePath, disk);
  OpenedHandle device(kDrivePath, 0);
  STORAGE_DEVICE_NUMBER number{99, 99, 99};
  ControlAnswer answer = control(device.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, sizeof(number));
  ASSERT_TRUE(answer.succeeded) << answer.error;
  EXPECT_EQ(answer.bytesReturned, 12u);
  EXPECT_EQ(number.DeviceType, FILE_DEVICE_DISK);
  EXPECT_EQ(number.DeviceNumber, 7u);
  EXPECT_EQ(number.PartitionNumber, 0u);
  // One byte less than the 12 of the structure.
  ControlAnswer shortAnswer = control(device.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, 11);
  EXPECT_EQ(shortAnswer.error, ERROR_INSUFFICIENT_BUFFER);
}

// The access alignment names the sector size as the granule of unbuffered transfers; a query it cannot answer is
// refused as Windows refuses it.
TEST(SimulatedControls, AccessAlignmentAnswersTheTransferGranule) {
  Disk disk = smallDisk();
  disk.bytesPerSector = 4096;
  ScopedDisk simulated(kDrivePath, disk);
  OpenedHandle device(kDrivePath, 0);
  struct Case {
    const char* name;
    DWORD inSize;
    DWORD propertyId;
    DWORD queryType;
    DWORD outSize;
    DWORD error;
    DWORD bytesReturned;
  };
  // Each refused row departs from the first in one value: the query's size, the property, the
  // query type or the output size. The row "exists" needs no output room, since success alone is
  // its answer.
  const Case cases[] = {
      {"standard", 12, StorageAccessAlignmentProperty, PropertyStandardQuery, 28, ERROR_SUCCESS, 28},
      {"exists", 12, StorageAccessAlignmentProperty, PropertyExistsQuery, 0, ERROR_SUCCESS, 0},
      {"short query", 8, StorageAccessAlignmentProperty, PropertyStandardQuery, 28, ERROR_INVALID_PARAMETER, 0},
      {"other property", 12, 0, PropertyStandardQuery, 28, ERROR_NOT_SUPPORTED, 0},
      {"other query type", 12, StorageAccessAlignmentProperty, 2, 28, ERROR_NOT_SUPPORTED, 0},
      {"short output", 12, StorageAccessAlignmentProperty, PropertyStandardQuery, 27, ERROR_INSUFFICIENT_BUFFER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written as the numbers a caller may send, which need not be values of the enumerations.
    unsigned char query[sizeof(STORAGE_PROPERTY_QUERY)] = {};
    std::memcpy(query + offsetof(STORAGE_PROPERTY_QUERY, PropertyId), &c.propertyId, sizeof(DWORD));
    std::memcpy(query + offsetof(STORAGE_PROPERTY_QUERY, QueryType), &c.queryType, sizeof(DWORD));
    STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR alignment{};
    // As in control(), a count the call must overwrite, here also when it refuses the query.
    DWORD bytesReturned = 999;
    SetLastError(ERROR_SUCCESS);
    BOOL succeeded = DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, query, c.inSize, &alignment,
                                     c.outSize, &bytesReturned, nullptr);
    EXPECT_EQ(succeeded ? ERROR_SUCCESS : GetLastError(), c.error);
    EXPECT_EQ(bytesReturned, c.bytesReturned);
    // Only the standard query fills the descriptor; in the other rows it stays zero and there is
    // nothing to compare.
    if (c.bytesReturned != 0) {
      EXPECT_EQ(alignment.Size, sizeof(alignment));
      EXPECT_EQ(alignment.BytesPerLogicalSector, 4096u);
      EXPECT_EQ(alignment.BytesPerPhysicalSector, 4096u);
    }
  }
}

// The length is the image's, where the geometry may report a whole disk's (as on a volume's device); it needs read
// access, as the code's access bits say, and room for its structure.
TEST(SimulatedControls, LengthInfoIsTheImagesSizeForAReadingHandle) {
  Disk disk = smallDisk();
  // The image has 32768 bytes and the geometry claims 3276800, so an answer taken from the wrong
  // one of the two cannot pass.
  disk.geometryDiskBytes = 100 * disk.image.size();
  ScopedDisk simulated(kDrivePath, disk);
  struct Case {
    const char* name;
    DWORD access;
    DWORD outSize;
    DWORD error;
  };
  const Case cases[] = {
      {"read", GENERIC_READ, 8, ERROR_SUCCESS},
      {"read and write", GENERIC_READ | GENERIC_WRITE, 16, ERROR_SUCCESS},
      {"short output", GENERIC_READ, 7, ERROR_INSUFFICIENT_BUFFER},
      {"write only", GENERIC_WRITE, 8, ERROR_ACCESS_DENIED},
      {"queries only", 0, 8, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedHandle device(kDrivePath, c.access);
    winapi_test::LengthAnswer answer = winapi_test::askLength(device.get(), c.outSize);
    EXPECT_EQ(answer.error, c.error);
    // askLength gives -1 as the length where the call fails.
    EXPECT_EQ(answer.length, c.error == ERROR_SUCCESS ? static_cast<LONGLONG>(disk.image.size()) : -1);
    EXPECT_EQ(answer.bytesReturned, c.error == ERROR_SUCCESS ? 8u : 0u);
    DISK_GEOMETRY_EX geometry{};
    // The geometry is answered on each of these handles, also on those refused the length, and
    // keeps reporting the larger size.
    EXPECT_TRUE(control(device.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, &geometry, sizeof(geometry)).succeeded);
    EXPECT_EQ(geometry.DiskSize.QuadPart, static_cast<LONGLONG>(disk.geometryDiskBytes));
  }
}

// The reload asks for no access right, so a read-only handle may ask too; a fault fails it uncounted.
TEST(SimulatedControls, ReloadsAreCountedPerRegistration) {
  {
    ScopedDisk simulated(kDrivePath, smallDisk());
    OpenedHandle reader(kDrivePath, GENERIC_READ);
    OpenedHandle writer(kDrivePath, GENERIC_READ | GENERIC_WRITE);
    EXPECT_TRUE(control(reader.get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0).succeeded);
    ControlAnswer reload = control(writer.get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0);
    EXPECT_TRUE(reload.succeeded);
    EXPECT_EQ(reload.bytesReturned, 0u);
    // Both handles count towards the one registration, and the count is found by a path in
    // different case.
    EXPECT_EQ(quarn_winapi::sim::getReloadCount(WINAPI_TEXT("\\\\.\\physicaldrive4243")), 2u);
  }
  // The count went with the registration. The inner block has to end before the same path is
  // registered again below, so that the second disk starts from 0.
  EXPECT_EQ(quarn_winapi::sim::getReloadCount(kDrivePath), 0u);
  Disk failing = smallDisk();
  failing.faults = {Fault::onDeviceIoControl(IOCTL_DISK_UPDATE_PROPERTIES, ERROR_ACCESS_DENIED)};
  ScopedDisk simulated(kDrivePath, failing);
  OpenedHandle device(kDrivePath, GENERIC_READ | GENERIC_WRITE);
  ControlAnswer refused = control(device.get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0);
  EXPECT_FALSE(refused.succeeded);
  EXPECT_EQ(refused.error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(quarn_winapi::sim::getReloadCount(kDrivePath), 0u);
}

}  // namespace
