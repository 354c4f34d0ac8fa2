// The Windows host backend on what only a Windows host (or Wine) shows: the unbuffered granule of an image file,
// volume calls answered by the system itself, and which path forms open devices.
#include "winapi/winapi_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using winapi_test::OpenedHandle;

using winapi_test::kWindowsHost;

#define REQUIRE_WINDOWS_HOST()                                                            \
  if (!kWindowsHost) {                                                                    \
    GTEST_SKIP() << "shows the Windows host backend, which needs a Windows host or Wine"; \
  }

WideString wideOf(const std::filesystem::path& path) {
  std::wstring units = path.wstring();
  return WideString(units.begin(), units.end());
}

// A 64 KiB file of zeros in the temporary directory, removed with the object.
class ImageFile {
 public:
  ImageFile() : path(std::filesystem::temp_directory_path() / "quarn-windows-host-test.img") {
    std::ofstream(path, std::ios::binary) << std::string(64 * 1024, '\0');
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }

  const std::filesystem::path path;
};

DWORD accessAlignmentOf(HANDLE handle) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageAccessAlignmentProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR alignment{};
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &alignment,
                              sizeof(alignment), &returned, nullptr))
      << GetLastError();
  return alignment.BytesPerLogicalSector;
}

// The file's drive root ("C:\"), where the temporary directory lies on a drive.
WideString driveRootOf(const std::filesystem::path& path) { return wideOf(path.root_path()); }

TEST(WindowsHost, AnImageFileTransfersInItsVolumesLogicalSectors) {
  REQUIRE_WINDOWS_HOST();
  ImageFile image;
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(driveRootOf(image.path).c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                &totalClusters))
      << GetLastError();
  OpenedHandle file(wideOf(image.path), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  ASSERT_TRUE(file.isOpen()) << GetLastError();
  DWORD granule = accessAlignmentOf(file.get());
  EXPECT_EQ(granule, bytesPerSector);

  // A transfer of one granule, into memory aligned to it, is one the system takes.
  std::vector<unsigned char> memory(2 * granule);
  auto address = reinterpret_cast<std::uintptr_t>(memory.data());
  unsigned char* aligned = memory.data() + (granule - address % granule) % granule;
  DWORD bytesRead = 0;
  EXPECT_TRUE(ReadFile(file.get(), aligned, granule, &bytesRead, nullptr)) << GetLastError();
  EXPECT_EQ(bytesRead, granule);
}

// Wine, like a SUBST or mapped drive, answers the information and the space of a drive root that it names no
// volume for; the calls must not turn that into "path not found".
TEST(WindowsHost, VolumeCallsTakeTheSystemsAnswerForADriveRoot) {
  REQUIRE_WINDOWS_HOST();
  WideString root = driveRootOf(std::filesystem::temp_directory_path());
  WCHAR fileSystem[MAX_PATH + 1] = {};
  EXPECT_TRUE(GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH + 1))
      << GetLastError();
  ULARGE_INTEGER total{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(root.c_str(), nullptr, &total, nullptr)) << GetLastError();
  EXPECT_NE(total.QuadPart, 0u);
}

// A root the system refuses fails with the system's own error, whatever it is, not with one of this layer's.
TEST(WindowsHost, AVolumeNameTheSystemRefusesFailsWithItsError) {
  REQUIRE_WINDOWS_HOST();
  const WideString missing = winapi_test::wide("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\");
  WCHAR name[MAX_PATH + 1] = {};
  EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(missing.c_str(), name, MAX_PATH + 1));
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

// An image file answers the disk control codes from its own bytes, under any path form that names a file; the
// device forms reach the system, which refuses a disk's geometry to a device that is no disk.
TEST(WindowsHost, DeviceFormsOpenDevicesAndFileFormsFiles) {
  REQUIRE_WINDOWS_HOST();
  ImageFile image;
  struct Case {
    WideString path;
    bool answersGeometry;
  };
  const std::vector<Case> cases = {
      {wideOf(image.path), true},
      {winapi_test::wide("\\\\?\\") + wideOf(image.path), true},
      {winapi_test::wide("\\\\.\\NUL"), false},
      {winapi_test::wide("//./NUL"), false},
      {winapi_test::wide("\\\\?\\GLOBALROOT\\Device\\Null"), false},
  };
  for (const Case& current : cases) {
    SCOPED_TRACE(std::string(current.path.begin(), current.path.end()));
    OpenedHandle opened(current.path, GENERIC_READ);
    if (!opened.isOpen()) {
      ADD_FAILURE() << "does not open: " << GetLastError();
      continue;
    }
    DISK_GEOMETRY_EX geometry{};
    DWORD returned = 0;
    EXPECT_EQ(DeviceIoControl(opened.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                              sizeof(geometry), &returned, nullptr) != FALSE,
              current.answersGeometry);
  }
}

// An image file answers its length from its size, as a disk answers its own.
TEST(WindowsHost, AnImageFileAnswersItsLength) {
  REQUIRE_WINDOWS_HOST();
  ImageFile image;
  OpenedHandle file(wideOf(image.path), GENERIC_READ);
  ASSERT_TRUE(file.isOpen()) << GetLastError();
  winapi_test::LengthAnswer length = winapi_test::askLength(file.get());
  EXPECT_EQ(length.error, ERROR_SUCCESS);
  EXPECT_EQ(length.length, 64 * 1024);
}

// A device opened for queries only goes to its end, though the length information needs read access; the first disk
// and the temporary directory's volume show it where the host opens them.
TEST(WindowsHost, ADeviceOpenedForQueriesOnlySeeksToItsEnd) {
  REQUIRE_WINDOWS_HOST();
  WideString root = driveRootOf(std::filesystem::temp_directory_path());
  const std::vector<WideString> devices = {winapi_test::wide("\\\\.\\PhysicalDrive0"),
                                           winapi_test::wide("\\\\.\\") + root.substr(0, 2)};
  std::string unopened;
  int openedCount = 0;
  for (const WideString& device : devices) {
    std::string name(device.begin(), device.end());
    SCOPED_TRACE(name);
    OpenedHandle queries(device, 0);
    if (!queries.isOpen()) {
      unopened += " " + name + " (error " + std::to_string(GetLastError()) + ")";
      continue;
    }
    ++openedCount;
    DWORD error = 0;
    LONGLONG end = winapi_test::endOf(queries.get(), error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    EXPECT_GT(end, 0);
    // Reading needs an administrator, and the length information a system that answers it (not Wine); where both
    // are there, it names the same end.
    OpenedHandle reader(device, GENERIC_READ);
    winapi_test::LengthAnswer length = winapi_test::askLength(reader.get());
    if (reader.isOpen() && length.error == ERROR_SUCCESS) {
      EXPECT_EQ(length.length, end);
    }
  }
  if (openedCount == 0) {
    GTEST_SKIP() << "the host opens none of the devices for queries:" << unopened;
  }
}

}  // namespace
