// A handle with desired access 0 on a host block device, opened by a user who may not open the device: where the
// device lies and its geometry are answered as for root, from sysfs; what needs the device's data is refused. And
// the buffer rules of GetHostDevicePathW.
#include "support/host_files.h"
#include "support/loop_device.h"
#include "support/tool_image.h"
#include "winapi/winapi_test_support.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using winapi_test::OpenedHandle;
using winapi_test::wide;

// What the calls answer, as plain numbers: an error code where a call fails, else its fields.
struct QueryAnswers {
  DWORD extentsError = 0;
  DISK_EXTENT extent{};
  DWORD numberError = 0;
  STORAGE_DEVICE_NUMBER number{};
  DWORD geometryError = 0;
  DISK_GEOMETRY_EX geometry{};
  DWORD layoutError = 0;
  DWORD readError = 0;
  DWORD readOpenError = 0;
  DWORD seekEndError = 0;
  LONGLONG volumeEnd = 0;
  DWORD lengthError = 0;
};

DWORD errorOf(BOOL done) { return done ? ERROR_SUCCESS : GetLastError(); }

template <class Answer>
DWORD ask(HANDLE handle, DWORD code, Answer& answer) {
  DWORD returned = 0;
  return errorOf(DeviceIoControl(handle, code, nullptr, 0, &answer, sizeof answer, &returned, nullptr));
}

// Extents and device number of the volume, geometry and layout of its drive, each through a handle of access 0; a
// read through such a handle, and whether the volume opens for reading.
QueryAnswers askWithoutAccess(const std::string& volumeDevice, const std::string& drive) {
  QueryAnswers answers;
  OpenedHandle volume(wide(volumeDevice), 0);
  OpenedHandle disk(wide(drive), 0);
  VOLUME_DISK_EXTENTS extents{};
  answers.extentsError = ask(volume.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, extents);
  answers.extent = extents.Extents[0];
  answers.numberError = ask(volume.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, answers.number);
  answers.geometryError = ask(disk.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, answers.geometry);
  unsigned char layout[4096];
  answers.layoutError = ask(disk.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, layout);
  DWORD bytesRead = 0;
  answers.readError = errorOf(ReadFile(disk.get(), layout, 512, &bytesRead, nullptr));
  answers.volumeEnd = winapi_test::endOf(volume.get(), answers.seekEndError);
  answers.lengthError = winapi_test::askLength(volume.get()).error;
  OpenedHandle reader(wide(volumeDevice), GENERIC_READ);
  answers.readOpenError = reader.isOpen() ? ERROR_SUCCESS : GetLastError();
  return answers;
}

// The same, asked by a child process that has become nobody.
QueryAnswers askAsNobody(const std::string& volumeDevice, const std::string& drive) {
  std::string bytes = quarn_test::outputAsNobody([&] {
    QueryAnswers answers = askWithoutAccess(volumeDevice, drive);
    return std::string(reinterpret_cast<const char*>(&answers), sizeof answers);
  });
  QueryAnswers answers;
  EXPECT_EQ(bytes.size(), sizeof answers);
  std::memcpy(&answers, bytes.data(), std::min(bytes.size(), sizeof answers));
  return answers;
}

TEST(QueryOnlyOpen, AUserWhoMayNotOpenTheDeviceLearnsWhereItLiesAndNothingOfItsData) {
  QUARN_REQUIRE_LINUX_HOST();
  if (!quarn_test::runsAsRoot()) {
    GTEST_SKIP() << "becoming another user needs root";
  }
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 8ull << 20);
  quarn_test::LoopDevice drive(image);
  QUARN_REQUIRE_LOOP_DEVICE(drive);
  quarn_test::LoopDevice window(image, quarn_test::LoopWindow{1ull << 20, 4ull << 20});
  QUARN_REQUIRE_LOOP_DEVICE(window);
  // The volume name without its trailing backslash opens the volume's device.
  std::string volumeName = window.getVolumeName();
  std::string volumeDevice = volumeName.substr(0, volumeName.size() - 1);

  QueryAnswers asRoot = askWithoutAccess(volumeDevice, drive.getPhysicalDrivePath());
  ASSERT_EQ(asRoot.extentsError, ERROR_SUCCESS);
  EXPECT_EQ(asRoot.extent.StartingOffset.QuadPart, LONGLONG{1} << 20);
  EXPECT_EQ(asRoot.extent.ExtentLength.QuadPart, LONGLONG{4} << 20);
  QueryAnswers asNobody = askAsNobody(volumeDevice, drive.getPhysicalDrivePath());
  EXPECT_EQ(asNobody.extentsError, ERROR_SUCCESS);
  EXPECT_EQ(asNobody.extent.DiskNumber, asRoot.extent.DiskNumber);
  EXPECT_EQ(asNobody.extent.StartingOffset.QuadPart, asRoot.extent.StartingOffset.QuadPart);
  EXPECT_EQ(asNobody.extent.ExtentLength.QuadPart, asRoot.extent.ExtentLength.QuadPart);
  EXPECT_EQ(asNobody.numberError, asRoot.numberError);
  EXPECT_EQ(asNobody.number.DeviceNumber, asRoot.number.DeviceNumber);
  EXPECT_EQ(asNobody.geometryError, ERROR_SUCCESS);
  EXPECT_EQ(asNobody.geometry.Geometry.BytesPerSector, asRoot.geometry.Geometry.BytesPerSector);
  EXPECT_EQ(asNobody.geometry.DiskSize.QuadPart, asRoot.geometry.DiskSize.QuadPart);
  // The layout is read from the disk, so only a handle that may read it gets it.
  EXPECT_EQ(asRoot.layoutError, ERROR_SUCCESS);
  EXPECT_EQ(asNobody.layoutError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(asRoot.readError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(asNobody.readError, ERROR_ACCESS_DENIED);
  EXPECT_EQ(asRoot.readOpenError, ERROR_SUCCESS);
  EXPECT_EQ(asNobody.readOpenError, ERROR_ACCESS_DENIED);
  // The handle may go to the volume's end, though the length information, as on Windows, needs read access.
  for (const QueryAnswers* answers : {&asRoot, &asNobody}) {
    EXPECT_EQ(answers->seekEndError, ERROR_SUCCESS);
    EXPECT_EQ(answers->volumeEnd, LONGLONG{4} << 20);
    EXPECT_EQ(answers->lengthError, ERROR_ACCESS_DENIED);
  }
}

TEST(HostDevicePathCall, KeepsTheBufferRulesOfTheListCalls) {
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 1ull << 20);
  quarn_test::LoopDevice drive(image);
  QUARN_REQUIRE_LOOP_DEVICE(drive);
  WideString name = wide(drive.getPhysicalDrivePath());
  DWORD needed = static_cast<DWORD>(drive.getPath().size() + 1);
  WCHAR path[MAX_PATH] = {WCHAR{'x'}};

  EXPECT_EQ(quarn_winapi::GetHostDevicePathW(name.c_str(), path, needed - 1), needed);
  EXPECT_EQ(path[0], WCHAR{'x'}) << "nothing is written into a buffer too small";
  EXPECT_EQ(quarn_winapi::GetHostDevicePathW(name.c_str(), path, needed), needed - 1);
  EXPECT_EQ(WideString(path), wide(drive.getPath()));

  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(quarn_winapi::GetHostDevicePathW(WINAPI_TEXT("C:\\"), path, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(path[0], WCHAR{0});
  EXPECT_EQ(quarn_winapi::GetHostDevicePathW(nullptr, path, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
