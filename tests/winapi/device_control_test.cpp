// DeviceIoControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX) on regular files and on real block devices (loop devices
// with 512- and 4096-byte logical sectors), opened by host path and by "\\.\PhysicalDriveN".
#include "support/host_files.h"
#include "support/loop_device.h"
#include "support/sector_builder.h"
#include "support/tool_image.h"
#include "winapi/winapi_test_support.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using winapi_test::OpenedHandle;
using winapi_test::positionOf;
using winapi_test::seekTo;
using winapi_test::wide;

// Holds all that one geometry request left behind, its last error included, so that later calls on
// the same thread cannot disturb what a test checks.
struct GeometryAnswer {
  BOOL succeeded;
  DWORD error;
  DWORD bytesReturned;
  DISK_GEOMETRY_EX geometry;
};

// Clears the last error before the call and copies it right after, so ERROR_SUCCESS in the answer
// means the request set no code. outSize is only the size the call is told; the buffer behind it
// is always the whole structure, so sizes too small can be tried, but none may exceed the
// structure.
GeometryAnswer askGeometry(HANDLE handle, DWORD outSize = sizeof(DISK_GEOMETRY_EX)) {
  GeometryAnswer answer{};
  // Neither outcome tested here yields 999: success must report 32 and a refusal 0. A count the
  // call never wrote would therefore show.
  answer.bytesReturned = 999;
  SetLastError(ERROR_SUCCESS);
  answer.succeeded = DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &answer.geometry,
                                     outSize, &answer.bytesReturned, nullptr);
  answer.error = GetLastError();
  return answer;
}

// Bytes whose value tells their offset apart at every sector.
std::vector<unsigned char> imageBytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The low byte of i repeats every 256 bytes and so is 0 at each sector start; the sector
    // number times 31 shifts it. Sector 0 starts with 0, sector 1 with 31 and sector 3 with 93, so
    // a read from the wrong nearby sector does not compare equal.
    bytes[i] = static_cast<unsigned char>((i / 512) * 31 + i);
  }
  return bytes;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are flushed
// before a test opens the path.
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The length is deliberately no multiple of 512: it is 1953125 sectors and 100 bytes. DiskSize
// must give the exact byte length, not one rounded to sectors.
TEST(DeviceControl, RegularFileIsAFixedDiskOf512ByteSectors) {
  quarn_test::TempDirectory scratch;
  std::string path = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(path, 1000000100);
  OpenedHandle file(wide(path), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  GeometryAnswer answer = askGeometry(file.get());
  ASSERT_TRUE(answer.succeeded) << answer.error;
  // The 24 bytes of the geometry and the 8 of DiskSize; what follows them in the structure is not
  // counted.
  EXPECT_EQ(answer.bytesReturned, 32u);
  EXPECT_EQ(answer.geometry.DiskSize.QuadPart, 1000000100);
  EXPECT_EQ(answer.geometry.Geometry.BytesPerSector, 512u);
  EXPECT_EQ(answer.geometry.Geometry.MediaType, FixedMedia);
  EXPECT_EQ(answer.geometry.Geometry.TracksPerCylinder, 255u);
  EXPECT_EQ(answer.geometry.Geometry.SectorsPerTrack, 63u);
  // A cylinder of 255 * 63 * 512 bytes is 8225280 bytes, so the division gives 121 and drops the
  // partial cylinder. The size multiplied back from the geometry is thus smaller than DiskSize.
  EXPECT_EQ(answer.geometry.Geometry.Cylinders.QuadPart, 1000000100 / (255 * 63 * 512));
  winapi_test::LengthAnswer length = winapi_test::askLength(file.get());
  EXPECT_EQ(length.error, ERROR_SUCCESS);
  EXPECT_EQ(length.length, 1000000100);
}

// The sector size is found from the image's first sectors, read when the geometry is first asked: an image of
// 4096-byte blocks cut short after the open no longer shows its header there, and is one of 512-byte sectors.
TEST(DeviceControl, ImageCutShortAfterTheOpenHasNoLargeSectors) {
  quarn_test::TempDirectory scratch;
  std::string path = scratch.getFilePath("disk.img");
  quarn_test::GptDisk disk;
  disk.blockSize = 4096;
  disk.lengthBlocks = 64;
  tavo::TBuffer<unsigned char> image = disk.image();
  writeFile(path, std::vector<unsigned char>(image.getData(), image.getData() + image.getUsed()));
  // Both handles are opened while the image is whole, but each is asked at a different time: this
  // one before the cut, the other for the first time after it.
  OpenedHandle whole(wide(path), GENERIC_READ);
  OpenedHandle cut(wide(path), GENERIC_READ);
  EXPECT_EQ(askGeometry(whole.get()).geometry.Geometry.BytesPerSector, 4096u);
  // With 4096-byte blocks the GPT header is block 1, at byte 4096. Keeping 2048 bytes removes it
  // and still leaves four sectors of 512 bytes.
  std::filesystem::resize_file(path, 2048);
  GeometryAnswer answer = askGeometry(cut.get());
  ASSERT_TRUE(answer.succeeded) << answer.error;
  EXPECT_EQ(answer.geometry.Geometry.BytesPerSector, 512u);
}

TEST(DeviceControl, OutputNeedsRoomForTheGeometryAndTheSize) {
  quarn_test::TempDirectory scratch;
  writeFile(scratch.getFilePath("disk.img"), imageBytes(4096));
  OpenedHandle file(wide(scratch.getFilePath("disk.img")), GENERIC_READ);
  // 24 bytes would hold the geometry without the size, 31 is one byte short, 32 fits exactly, and
  // 40 shows that a larger buffer does not raise the reported count.
  for (DWORD outSize : {0u, 24u, 31u, 32u, 40u}) {
    SCOPED_TRACE(outSize);
    GeometryAnswer answer = askGeometry(file.get(), outSize);
    EXPECT_EQ(answer.succeeded != FALSE, outSize >= 32);
    EXPECT_EQ(answer.error, outSize >= 32 ? ERROR_SUCCESS : ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(answer.bytesReturned, outSize >= 32 ? 32u : 0u);
  }
}

TEST(DeviceControl, UnknownControlCodeIsAnIncorrectFunction) {
  quarn_test::TempDirectory scratch;
  writeFile(scratch.getFilePath("disk.img"), imageBytes(4096));
  OpenedHandle file(wide(scratch.getFilePath("disk.img")), GENERIC_READ);
  unsigned char out[64];
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(file.get(), 0x00070000u, nullptr, 0, out, sizeof(out), &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  // The control code is now one the earlier tests use with success, so the refusal must come from
  // the handle value.
  EXPECT_FALSE(DeviceIoControl(reinterpret_cast<HANDLE>(0x4), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, out,
                               sizeof(out), &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The parameter is the logical sector size the loop device is attached with.
class BlockDevice : public testing::TestWithParam<unsigned> {};

// A whole number of sectors at either size: 8192 of 512 bytes or 1024 of 4096, so the device can
// expose the entire image.
constexpr std::size_t kLoopImageBytes = 4 * 1024 * 1024;

// The loop device answers with its own logical sector size, by either name, and unbuffered transfers keep to it.
TEST_P(BlockDevice, ReportsItsLogicalSectorSizeAndKeepsTransfersToIt) {
  unsigned sectorSize = GetParam();
  quarn_test::TempDirectory scratch;
  std::vector<unsigned char> image = imageBytes(kLoopImageBytes);
  writeFile(scratch.getFilePath("disk.img"), image);
  quarn_test::LoopDevice loop(scratch.getFilePath("disk.img"), sectorSize);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  std::string driveName = loop.getPhysicalDrivePath();
  std::string lowerDriveName = driveName;
  // The lowered copy checks that the drive name is matched without regard to case.
  std::transform(lowerDriveName.begin(), lowerDriveName.end(), lowerDriveName.begin(), ::tolower);
  for (const std::string& name : {loop.getPath(), driveName, lowerDriveName}) {
    SCOPED_TRACE(name);
    OpenedHandle device(wide(name), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
    ASSERT_TRUE(device.isOpen()) << GetLastError();
    GeometryAnswer answer = askGeometry(device.get());
    ASSERT_TRUE(answer.succeeded) << answer.error;
    EXPECT_EQ(answer.geometry.Geometry.BytesPerSector, sectorSize);
    EXPECT_EQ(answer.geometry.DiskSize.QuadPart, static_cast<LONGLONG>(kLoopImageBytes));
    EXPECT_EQ(winapi_test::askLength(device.get()).length, static_cast<LONGLONG>(kLoopImageBytes));

    // An unbuffered read needs an aligned address as well as an aligned length. This alignment and
    // room serve two sectors of the larger size, and so the smaller one too.
    alignas(4096) static unsigned char sectors[2 * 4096];
    DWORD count = 0;
    // Sector 3 starts at byte 1536 or 12288. The first is no multiple of 4096, so a device of
    // 512-byte sectors must not be held to the larger size.
    ASSERT_TRUE(seekTo(device.get(), 3 * sectorSize));
    ASSERT_TRUE(ReadFile(device.get(), sectors, 2 * sectorSize, &count, nullptr)) << GetLastError();
    EXPECT_EQ(count, 2 * sectorSize);
    EXPECT_EQ(std::memcmp(sectors, image.data() + 3 * sectorSize, 2 * sectorSize), 0);
    // Half a sector is refused, as Windows refuses it on an unbuffered handle.
    EXPECT_FALSE(ReadFile(device.get(), sectors, sectorSize / 2, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    LARGE_INTEGER none{};
    LARGE_INTEGER end{};
    // Moving by zero from the end reports the device's size as a position. The read that follows
    // starts there and must succeed with no bytes, not fail.
    ASSERT_TRUE(SetFilePointerEx(device.get(), none, &end, FILE_END));
    EXPECT_EQ(end.QuadPart, static_cast<LONGLONG>(kLoopImageBytes));
    ASSERT_TRUE(ReadFile(device.get(), sectors, sectorSize, &count, nullptr));
    EXPECT_EQ(count, 0u);
  }
  // Without FILE_FLAG_NO_BUFFERING, offset, length and address may all be odd. The 77 bytes from
  // 1001 leave the position at 1078 and, with 512-byte sectors, cross the boundary at 1024.
  OpenedHandle buffered(wide(driveName), GENERIC_READ);
  // The alignment guarantees that bytes + 1 is a misaligned address, wherever the array lands on
  // the stack.
  alignas(8) unsigned char bytes[100];
  DWORD count = 0;
  ASSERT_TRUE(seekTo(buffered.get(), 1001));
  ASSERT_TRUE(ReadFile(buffered.get(), bytes + 1, 77, &count, nullptr));
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(std::memcmp(bytes + 1, image.data() + 1001, 77), 0);
  EXPECT_EQ(positionOf(buffered.get()), 1078);
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, BlockDevice, testing::Values(512u, 4096u));

std::string physicalDrivePath(std::uint64_t packedNumber) {
  return "\\\\.\\PhysicalDrive" + std::to_string(packedNumber);
}

// The highest loop device with no file attached: the one a parallel "losetup --find" takes last.
std::string idleLoopDevice() {
  std::string idle;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/block")) {
    std::string name = entry.path().filename().string();
    // The suffixes are compared as numbers because as text "loop9" would rank above "loop10". The
    // prefix test comes first, so std::stoi sees only names that begin with "loop".
    if (name.rfind("loop", 0) == 0 && !std::filesystem::exists(entry.path() / "loop" / "backing_file") &&
        (idle.empty() || std::stoi(name.substr(4)) > std::stoi(idle.substr(4)))) {
      idle = name;
    }
  }
  // Empty when no loop device is idle; the caller then leaves that case out.
  return idle;
}

TEST(PhysicalDrive, NamesWholeDisksOnly) {
  QUARN_REQUIRE_LINUX_HOST();
  // The first name packs 4095 above twenty one-bits, which gives 4294967295, the largest 32-bit
  // number. The others have no number, one too large for 32 bits, and a negative one.
  std::vector<std::string> notDrives = {
      physicalDrivePath((std::uint64_t{4095} << 20) | 1048575),
      "\\\\.\\PhysicalDrive",
      "\\\\.\\PhysicalDrive99999999999",
      "\\\\.\\PhysicalDrive-1",
  };
  std::string idle = idleLoopDevice();
  if (!idle.empty()) {
    notDrives.push_back(physicalDrivePath(quarn_test::packedDeviceNumber("/dev/" + idle)));
  }
  // A partition, where the host adds the partitions of a loop device's table.
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, kLoopImageBytes);
  // Declared outside the block so that the device stays attached until the names have been tried
  // below.
  std::unique_ptr<quarn_test::LoopDevice> loop;
  if (quarn_test::hasTool("sfdisk")) {
    // The table is written before the device is attached, so that it is there to be scanned. The
    // partition ends at sector 6144 of the image's 8192.
    quarn_test::runCommand("echo 'start=2048, size=4096, type=83' | sfdisk -q '" + image + "'");
    loop = std::make_unique<quarn_test::LoopDevice>(image, 0, true);
    if (loop->isAttached() && std::filesystem::exists(loop->getPath() + "p1")) {
      notDrives.push_back(physicalDrivePath(quarn_test::packedDeviceNumber(loop->getPath() + "p1")));
    }
  }
  // Malformed numbers, absent devices, an idle loop device and a partition must all look alike to
  // the caller: no such drive.
  for (const std::string& name : notDrives) {
    SCOPED_TRACE(name);
    OpenedHandle device(wide(name), GENERIC_READ);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
}

}  // namespace
