// CDiskGeometry::readFromDisk, readFromHandle and geometryOfStream on regular image files, on loop devices with 512-
// and 4096-byte logical sectors, and on simulated devices that fail or report no sector size.
#include "support/loop_device.h"
#include "support/tool_image.h"
#include "support/wide_string.h"

#include <quarn/extents.h>
#include <quarn/stream_geometry.h>

#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/file_handle.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using quarn::CDiskGeometry;
using quarn_winapi::sim::Disk;
using quarn_winapi::sim::Fault;
using quarn_winapi::sim::ScopedDisk;

// Exercises the ways to get a CDiskGeometry: from a path, from an open handle and from an open
// stream. Regular files and loop devices supply real sizes, while a simulated disk under
// kDrivePath lets a test choose the sector size and make calls fail. Lengths are counted in
// blocks, so each expected length is the size in bytes divided by the block size. A failed system
// call has to arrive as CSysError, and a sector size of zero as a CError that is no CSysError.
const char kDrivePath[] = "\\\\.\\PhysicalDrive4711";

// The image is 64 KiB, which makes 16 sectors of 4096 bytes or 128 of 512.
Disk simulatedDisk(DWORD bytesPerSector, std::vector<Fault> faults = {}) {
  Disk disk;
  disk.image.resize(64 * 1024);
  disk.bytesPerSector = bytesPerSector;
  disk.faults = std::move(faults);
  return disk;
}

// 1000000000 / 512 is exactly 1953125, and 100 more bytes do not complete another block. A file of
// 511 bytes has no whole block, yet it still gives a geometry, with length 0.
TEST(DiskGeometryQuery, CountsWholeBlocksOfARegularFile) {
  struct Case {
    std::uint64_t sizeBytes;
    std::uint64_t expectedLength;
  };
  // An incomplete last block is not counted.
  const Case cases[] = {{1000000000, 1953125}, {1000000100, 1953125}, {511, 0}};
  quarn_test::TempDirectory scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizeBytes);
    std::string path = scratch.getFilePath("disk.img");
    quarn_test::makeSparseFile(path, c.sizeBytes);
    tavo::P<CDiskGeometry> geometry = CDiskGeometry::readFromDisk(path.c_str());
    // The lines below dereference the result, so a null one has to end the test here.
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->getLength(), c.expectedLength);
    EXPECT_EQ(geometry->getBlockSize(), 512u);
  }
}

class DiskGeometryOfLoopDevice : public testing::TestWithParam<unsigned> {};

// The 8 MiB image is 16384 sectors of 512 bytes or 2048 of 4096.
TEST_P(DiskGeometryOfLoopDevice, IsItsLogicalSectorSizeAndLengthInThoseSectors) {
  unsigned sectorSize = GetParam();
  const std::uint64_t imageBytes = 8 * 1024 * 1024;
  quarn_test::TempDirectory scratch;
  quarn_test::makeSparseFile(scratch.getFilePath("disk.img"), imageBytes);
  quarn_test::LoopDevice loop(scratch.getFilePath("disk.img"), sectorSize);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  // Both names lead to the same device, so they must give the same geometry.
  for (const std::string& path : {loop.getPath(), loop.getPhysicalDrivePath()}) {
    SCOPED_TRACE(path);
    tavo::P<CDiskGeometry> geometry = CDiskGeometry::readFromDisk(path.c_str());
    EXPECT_EQ(geometry->getBlockSize(), sectorSize);
    EXPECT_EQ(geometry->getLength(), imageBytes / sectorSize);
    // A stream over the same device keeps what the device reported at its open.
    tavo::CDiskStream stream(path.c_str(), tavo::IIOStream::ACCESS_READ, false);
    tavo::P<CDiskGeometry> ofStream = quarn::geometryOfStream(stream);
    EXPECT_EQ(ofStream->getBlockSize(), sectorSize);
    EXPECT_EQ(ofStream->getLength(), imageBytes / sectorSize);
  }
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, DiskGeometryOfLoopDevice, testing::Values(512u, 4096u));

// The second round can succeed only if the first left the handle open. 65536 / 4096 gives the 16
// blocks.
TEST(DiskGeometryQuery, ReadFromHandleLeavesTheHandleOpen) {
  ScopedDisk simulated(quarn_test::wideString(tavo::String(kDrivePath)), simulatedDisk(4096));
  tavo::CWindowsFileHandle device(kDrivePath, GENERIC_READ, 7, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  for (int call = 0; call < 2; ++call) {
    tavo::P<CDiskGeometry> geometry = CDiskGeometry::readFromHandle(device.getHandle());
    EXPECT_EQ(geometry->getBlockSize(), 4096u);
    EXPECT_EQ(geometry->getLength(), 16u);
  }
}

// The system's error code, with exactly the two props the query adds: the device path is not among them.
void expectFailedControlCall(const tavo::CSysError& error) {
  EXPECT_EQ(error.getSystemCode(), ERROR_NOT_READY);
  const tavo::CProps& props = error.getProps();
  // The count is asserted before the props are read by index. A failed assertion leaves this
  // helper only, and the calling test goes on.
  ASSERT_EQ(props.getCount(), 2u);
  EXPECT_EQ(props.getKey(0), "func");
  EXPECT_EQ(props.getValue(0), "DeviceIoControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX)");
  EXPECT_EQ(props.getKey(1), "action");
  EXPECT_EQ(props.getValue(1), "CDiskGeometry::readFromHandle");
}

// The fault hits the control call alone, so opening the drive still works and both entry points
// must report the same error.
TEST(DiskGeometryQuery, FailingControlCallThrowsTheSystemError) {
  ScopedDisk simulated(quarn_test::wideString(tavo::String(kDrivePath)),
                       simulatedDisk(512, {Fault::onDeviceIoControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX,
                                                                    ERROR_NOT_READY)}));
  try {
    CDiskGeometry::readFromDisk(kDrivePath);
    // If nothing is thrown, the checks in the handler never run, so a plain return has to be
    // recorded as a failure.
    ADD_FAILURE() << "readFromDisk returned";
  } catch (const tavo::CSysError& error) {
    expectFailedControlCall(error);
  }
  tavo::CWindowsFileHandle device(kDrivePath, GENERIC_READ, 7, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  try {
    CDiskGeometry::readFromHandle(device.getHandle());
    ADD_FAILURE() << "readFromHandle returned";
  } catch (const tavo::CSysError& error) {
    expectFailedControlCall(error);
  }
}

// The open itself fails here, so the error comes from the handle's constructor and does carry the
// path, unlike that of a failed control call.
TEST(DiskGeometryQuery, MissingDeviceThrowsTheOpenError) {
  quarn_test::TempDirectory scratch;
  std::string path = scratch.getFilePath("missing.img");
  try {
    CDiskGeometry::readFromDisk(path.c_str());
    ADD_FAILURE() << "readFromDisk returned";
  } catch (const tavo::CSysError& error) {
    EXPECT_EQ(error.getSystemCode(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.getProps().get("func"), "CreateFileW");
    EXPECT_EQ(error.getProps().get("action"), "CWindowsFileHandle::CWindowsFileHandle");
    EXPECT_EQ(error.getProps().get("path"), path.c_str());
  }
}

// A device that answers with 0 bytes per sector has no geometry: an error naming the device, not a division.
TEST(DiskGeometryQuery, ZeroBytesPerSectorIsAnErrorNamingTheDevice) {
  ScopedDisk simulated(quarn_test::wideString(tavo::String(kDrivePath)), simulatedDisk(0));
  try {
    CDiskGeometry::readFromDisk(kDrivePath);
    ADD_FAILURE() << "readFromDisk returned";
  } catch (const tavo::CSysError& error) {
    // Handlers are tried in order, so a system error is caught and reported here before the CError
    // handler could accept it.
    ADD_FAILURE() << error.what();
  } catch (const tavo::CError& error) {
    EXPECT_EQ(error.getMessage(),
              "The device \\\\.\\PhysicalDrive4711 reports 0 bytes per sector; its geometry is undefined");
  }
  tavo::CWindowsFileHandle device(kDrivePath, GENERIC_READ, 7, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  // A bare handle brings no path along, so only the type of the error is checked, not its message.
  EXPECT_THROW(CDiskGeometry::readFromHandle(device.getHandle()), tavo::CError);
}

}  // namespace
