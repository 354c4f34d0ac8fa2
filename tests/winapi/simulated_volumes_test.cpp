// Simulated volumes and drive roots through the volume calls: enumeration, information, mount points, free space,
// drive types, the buffer-size answers of the string calls, and injected failures.
#include "winapi/winapi_test_support.h"

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using quarn_winapi::sim::DriveRoot;
using quarn_winapi::sim::ScopedDriveRoot;
using quarn_winapi::sim::ScopedSystemFault;
using quarn_winapi::sim::ScopedVolume;
using quarn_winapi::sim::SystemCall;
using quarn_winapi::sim::Volume;
using quarn_winapi::sim::VolumeFault;
using quarn_winapi::sim::VolumeQuery;
using winapi_test::OpenedHandle;

const std::u16string kDataName = u"\\\\?\\Volume{0d5c2a4e-1111-4c1e-9d55-5a9b1c7e0001}\\";
const std::u16string kBootName = u"\\\\?\\Volume{0d5c2a4e-2222-4c1e-9d55-5a9b1c7e0002}\\";
const std::u16string kSpareName = u"\\\\?\\Volume{0d5c2a4e-3333-4c1e-9d55-5a9b1c7e0003}\\";

// ASCII text of a path, for traces; "null" for none.
std::string traced(const char16_t* path) {
  if (path == nullptr) {
    return "null";
  }
  std::u16string wide(path);
  return std::string(wide.begin(), wide.end());
}

Volume volumeNamed(const std::u16string& name, std::vector<std::u16string> mountPoints = {}) {
  Volume volume;
  volume.name = name;
  volume.device.image.assign(8 * 512, 0x5A);
  volume.fileSystem = u"NTFS";
  volume.label = u"Data";
  volume.serialNumber = 0x1234ABCD;
  volume.mountPoints = std::move(mountPoints);
  volume.sectorsPerCluster = 8;
  volume.bytesPerSector = 512;
  volume.totalClusters = 1000;
  volume.freeClusters = 250;
  volume.totalBytes = 4096000;
  volume.freeBytes = 1024000;
  return volume;
}

// The names FindFirstVolumeW and FindNextVolumeW give, until the first failure, and that failure.
std::vector<std::u16string> enumerateVolumes(DWORD& endError) {
  std::vector<std::u16string> names;
  WCHAR name[MAX_PATH];
  HANDLE find = FindFirstVolumeW(name, MAX_PATH);
  if (find == INVALID_HANDLE_VALUE) {
    endError = GetLastError();
    return names;
  }
  EXPECT_NE(find, nullptr);
  do {
    names.push_back(name);
  } while (FindNextVolumeW(find, name, MAX_PATH));
  endError = GetLastError();
  EXPECT_TRUE(FindVolumeClose(find));
  EXPECT_FALSE(FindVolumeClose(find));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  return names;
}

TEST(SimulatedVolumes, AreEnumeratedInRegistrationOrderAndReplacedInPlace) {
  DWORD endError = ERROR_SUCCESS;
  {
    ScopedDriveRoot rootOnly(DriveRoot{u"R:\\", DRIVE_CDROM, u""});
    EXPECT_TRUE(enumerateVolumes(endError).empty());
    EXPECT_EQ(endError, ERROR_NO_MORE_FILES);
  }
  ScopedVolume data(volumeNamed(kDataName));
  ScopedVolume boot(volumeNamed(kBootName));
  ScopedVolume spare(volumeNamed(kSpareName));
  Volume relabelled = volumeNamed(kDataName);
  relabelled.label = u"Renamed";
  quarn_winapi::sim::registerVolume(relabelled);
  EXPECT_EQ(enumerateVolumes(endError), (std::vector<std::u16string>{kDataName, kBootName, kSpareName}));
  EXPECT_EQ(endError, ERROR_NO_MORE_FILES);
  WCHAR label[16];
  ASSERT_TRUE(GetVolumeInformationW(kDataName.c_str(), label, 16, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(std::u16string(label), u"Renamed");
}

TEST(SimulatedVolumes, FindHandlesAreNoFileHandles) {
  ScopedVolume data(volumeNamed(kDataName));
  WCHAR name[MAX_PATH];
  HANDLE find = FindFirstVolumeW(name, MAX_PATH);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CloseHandle(find));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(FindVolumeClose(find));
  EXPECT_FALSE(FindNextVolumeW(find, name, MAX_PATH));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A name that does not fit fails the call; FindNextVolumeW stays on it, so a retry with room gets it.
TEST(SimulatedVolumes, VolumeNamesNeedRoomForTheirNul) {
  ScopedVolume data(volumeNamed(kDataName));
  ScopedVolume boot(volumeNamed(kBootName));
  const DWORD fits = static_cast<DWORD>(kDataName.size() + 1);
  WCHAR name[MAX_PATH];
  EXPECT_EQ(FindFirstVolumeW(name, fits - 1), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  HANDLE find = FindFirstVolumeW(name, fits);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(name), kDataName);
  EXPECT_FALSE(FindNextVolumeW(find, name, fits - 1));
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  ASSERT_TRUE(FindNextVolumeW(find, name, fits));
  EXPECT_EQ(std::u16string(name), kBootName);
  EXPECT_TRUE(FindVolumeClose(find));
}

TEST(SimulatedVolumes, SystemFaultsFailTheListingCalls) {
  ScopedVolume data(volumeNamed(kDataName));
  ScopedVolume boot(volumeNamed(kBootName));
  ScopedDriveRoot root(DriveRoot{u"D:\\", DRIVE_FIXED, kDataName});
  WCHAR buffer[MAX_PATH];
  {
    ScopedSystemFault fault(SystemCall::FindFirstVolume, ERROR_ACCESS_DENIED);
    EXPECT_EQ(FindFirstVolumeW(buffer, MAX_PATH), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  HANDLE find = FindFirstVolumeW(buffer, MAX_PATH);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  {
    ScopedSystemFault fault(SystemCall::FindNextVolume, ERROR_NOT_READY);
    EXPECT_FALSE(FindNextVolumeW(find, buffer, MAX_PATH));
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  }
  ASSERT_TRUE(FindNextVolumeW(find, buffer, MAX_PATH));
  EXPECT_EQ(std::u16string(buffer), kBootName);
  EXPECT_TRUE(FindVolumeClose(find));
  {
    ScopedSystemFault fault(SystemCall::LogicalDriveStrings, ERROR_GEN_FAILURE);
    EXPECT_EQ(GetLogicalDriveStringsW(MAX_PATH, buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  }
  EXPECT_EQ(GetLogicalDriveStringsW(MAX_PATH, buffer), 4u);
}

// Every spelling of the volume's root answers with its fields.
TEST(SimulatedVolumes, AnswerThroughTheirNameMountPointsAndDriveRoots) {
  ScopedVolume data(volumeNamed(kDataName, {u"E:\\", u"C:\\mnt\\data\\"}));
  ScopedDriveRoot root(DriveRoot{u"E:\\", DRIVE_REMOVABLE, kDataName});
  const std::u16string noSeparator = kDataName.substr(0, kDataName.size() - 1);
  for (const std::u16string& rootPath :
       {kDataName, noSeparator, std::u16string(u"E:\\"), std::u16string(u"e:"), std::u16string(u"C:\\MNT\\Data\\")}) {
    SCOPED_TRACE(traced(rootPath.c_str()));
    WCHAR label[MAX_PATH];
    WCHAR fileSystem[MAX_PATH];
    DWORD serial = 0;
    DWORD componentLength = 0;
    DWORD flags = 7;
    ASSERT_TRUE(GetVolumeInformationW(rootPath.c_str(), label, MAX_PATH, &serial, &componentLength, &flags,
                                      fileSystem, MAX_PATH))
        << GetLastError();
    EXPECT_EQ(std::u16string(label), u"Data");
    EXPECT_EQ(std::u16string(fileSystem), u"NTFS");
    EXPECT_EQ(serial, 0x1234ABCDu);
    EXPECT_EQ(componentLength, 255u);
    EXPECT_EQ(flags, 0u);
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceW(rootPath.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                  &totalClusters));
    EXPECT_EQ(sectorsPerCluster * bytesPerSector, 4096u);
    EXPECT_EQ(freeClusters, 250u);
    EXPECT_EQ(totalClusters, 1000u);
    ULARGE_INTEGER toCaller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(rootPath.c_str(), &toCaller, &total, &free));
    EXPECT_EQ(toCaller.QuadPart, 1024000u);
    EXPECT_EQ(total.QuadPart, 4096000u);
    EXPECT_EQ(free.QuadPart, 1024000u);
    ASSERT_TRUE(GetDiskFreeSpaceExW(rootPath.c_str(), nullptr, &total, nullptr));
    EXPECT_EQ(GetDriveTypeW(rootPath.c_str()), static_cast<UINT>(DRIVE_REMOVABLE));
  }
}

TEST(SimulatedVolumes, LabelAndFileSystemNameMustFitWithTheirNuls) {
  ScopedVolume data(volumeNamed(kDataName));
  WCHAR label[8] = {u'x'};
  WCHAR fileSystem[8] = {u'x'};
  EXPECT_FALSE(GetVolumeInformationW(kDataName.c_str(), label, 4, nullptr, nullptr, nullptr, fileSystem, 8));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(fileSystem[0], u'x');
  EXPECT_FALSE(GetVolumeInformationW(kDataName.c_str(), label, 8, nullptr, nullptr, nullptr, fileSystem, 4));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(label[0], u'x');
  ASSERT_TRUE(GetVolumeInformationW(kDataName.c_str(), label, 5, nullptr, nullptr, nullptr, fileSystem, 5));
  EXPECT_EQ(std::u16string(label), u"Data");
  EXPECT_EQ(std::u16string(fileSystem), u"NTFS");
}

// Which call each VolumeQuery fails: only the calls that ask for that piece.
TEST(SimulatedVolumes, EachVolumeFaultFailsTheCallsThatAskForItsPiece) {
  enum Ask { Label, FileSystemName, ComponentLength, SerialNumber, MountPoints, FreeSpace, FreeSpaceEx, kAsks };
  auto ask = [](Ask what) {
    WCHAR text[MAX_PATH];
    DWORD number = 0;
    ULARGE_INTEGER bytes{};
    const WCHAR* root = kDataName.c_str();
    switch (what) {
      case Label:
        return GetVolumeInformationW(root, text, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0);
      case FileSystemName:
        return GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, text, MAX_PATH);
      case ComponentLength:
        return GetVolumeInformationW(root, nullptr, 0, nullptr, &number, nullptr, nullptr, 0);
      case SerialNumber:
        return GetVolumeInformationW(root, nullptr, 0, &number, nullptr, nullptr, nullptr, 0);
      case MountPoints:
        return GetVolumePathNamesForVolumeNameW(root, text, MAX_PATH, &number);
      case FreeSpace:
        return GetDiskFreeSpaceW(root, &number, nullptr, nullptr, nullptr);
      default:
        return GetDiskFreeSpaceExW(root, &bytes, nullptr, nullptr);
    }
  };
  struct Case {
    VolumeQuery query;
    std::vector<Ask> failing;
  };
  const Case cases[] = {
      {VolumeQuery::Label, {Label}},
      {VolumeQuery::FileSystem, {FileSystemName, ComponentLength}},
      {VolumeQuery::SerialNumber, {SerialNumber}},
      {VolumeQuery::MountPoints, {MountPoints}},
      {VolumeQuery::FreeSpace, {FreeSpace, FreeSpaceEx}},
  };
  for (const Case& c : cases) {
    Volume volume = volumeNamed(kDataName, {u"F:\\"});
    volume.faults = {VolumeFault{c.query, ERROR_CRC}};
    ScopedVolume faulty(volume);
    for (int what = 0; what < kAsks; ++what) {
      SCOPED_TRACE(testing::Message() << "query " << static_cast<int>(c.query) << ", ask " << what);
      bool fails = std::find(c.failing.begin(), c.failing.end(), what) != c.failing.end();
      SetLastError(ERROR_SUCCESS);
      EXPECT_EQ(ask(static_cast<Ask>(what)) == FALSE, fails);
      EXPECT_EQ(GetLastError(), fails ? ERROR_CRC : ERROR_SUCCESS);
    }
  }
}

TEST(SimulatedVolumes, MountPointsComeAsAListEndingInAnEmptyString) {
  ScopedVolume data(volumeNamed(kDataName, {u"G:\\", u"C:\\mnt\\g\\"}));
  ScopedVolume bare(volumeNamed(kSpareName));
  const std::u16string list(u"G:\\\0C:\\mnt\\g\\\0\0", 15);
  WCHAR buffer[64];
  DWORD returned = 0;
  for (DWORD shortLength : {0u, 1u, 14u}) {
    SCOPED_TRACE(shortLength);
    returned = 0;
    EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(kDataName.c_str(), buffer, shortLength, &returned));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(returned, 15u);
  }
  ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(kDataName.c_str(), buffer, 15, &returned));
  EXPECT_EQ(returned, 15u);
  EXPECT_EQ(std::u16string(buffer, 15), list);
  ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(kSpareName.c_str(), buffer, 64, &returned));
  EXPECT_EQ(returned, 1u);
  EXPECT_EQ(buffer[0], u'\0');

  struct Refusal {
    const char16_t* volumeName;
    DWORD error;
  };
  const Refusal refusals[] = {
      {u"G:\\", ERROR_INVALID_NAME},
      {u"\\\\?\\Volume{0d5c2a4e-1111-4c1e-9d55-5a9b1c7e0001}", ERROR_INVALID_NAME},
      {u"\\\\?\\Volume{0d5c2a4e-9999-4c1e-9d55-5a9b1c7e0009}\\", ERROR_FILE_NOT_FOUND},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(traced(refusal.volumeName));
    EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(refusal.volumeName, buffer, 64, &returned));
    EXPECT_EQ(GetLastError(), refusal.error);
  }
}

TEST(SimulatedDriveRoots, AreListedInRegistrationOrderWithWindowsLengths) {
  ScopedDriveRoot d(DriveRoot{u"D:\\", DRIVE_FIXED, kDataName});
  ScopedDriveRoot a(DriveRoot{u"A:\\", DRIVE_REMOVABLE, u""});
  const std::u16string list(u"D:\\\0A:\\\0\0", 9);
  WCHAR buffer[16] = {};
  EXPECT_EQ(GetLogicalDriveStringsW(0, nullptr), 9u);
  EXPECT_EQ(GetLogicalDriveStringsW(8, buffer), 9u);
  EXPECT_EQ(buffer[0], u'\0');
  ASSERT_EQ(GetLogicalDriveStringsW(9, buffer), 8u);
  EXPECT_EQ(std::u16string(buffer, 9), list);
}

TEST(SimulatedDriveRoots, EmptyListIsNoFailure) {
  ScopedVolume data(volumeNamed(kDataName));
  WCHAR buffer[4] = {u'x'};
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(GetLogicalDriveStringsW(4, buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(buffer[0], u'\0');
}

TEST(SimulatedDriveRoots, AnswerTheirTypeAndVolume) {
  ScopedVolume data(volumeNamed(kDataName, {u"D:\\", u"C:\\data\\"}));
  ScopedVolume boot(volumeNamed(kBootName, {u"C:\\"}));
  ScopedDriveRoot d(DriveRoot{u"D:\\", DRIVE_REMOTE, kDataName});
  ScopedDriveRoot c(DriveRoot{u"C:\\", DRIVE_FIXED, kBootName});
  ScopedDriveRoot r(DriveRoot{u"R:\\", DRIVE_CDROM, u""});
  struct TypeCase {
    const char16_t* root;
    UINT driveType;
  };
  const TypeCase types[] = {
      {u"D:\\", DRIVE_REMOTE},        {u"d:", DRIVE_REMOTE},         {u"R:\\", DRIVE_CDROM},
      {kDataName.c_str(), DRIVE_REMOTE}, {u"C:\\data\\", DRIVE_REMOTE}, {u"Q:\\", DRIVE_NO_ROOT_DIR},
      {u"", DRIVE_NO_ROOT_DIR},       {nullptr, DRIVE_NO_ROOT_DIR},
  };
  for (const TypeCase& type : types) {
    SCOPED_TRACE(traced(type.root));
    EXPECT_EQ(GetDriveTypeW(type.root), type.driveType);
  }

  struct NameCase {
    const char16_t* mountPoint;
    DWORD bufferLength;
    DWORD error;
    std::u16string volumeName;
  };
  const DWORD fits = static_cast<DWORD>(kDataName.size() + 1);
  const NameCase names[] = {
      {u"D:\\", fits, ERROR_SUCCESS, kDataName},
      {u"C:\\data\\", fits, ERROR_SUCCESS, kDataName},
      {u"C:\\", MAX_PATH, ERROR_SUCCESS, kBootName},
      {u"D:\\", fits - 1, ERROR_FILENAME_EXCED_RANGE, u""},
      {u"D:", MAX_PATH, ERROR_INVALID_NAME, u""},
      {u"R:\\", MAX_PATH, ERROR_NOT_READY, u""},
      {u"Q:\\", MAX_PATH, ERROR_FILE_NOT_FOUND, u""},
  };
  for (const NameCase& name : names) {
    SCOPED_TRACE(traced(name.mountPoint));
    WCHAR buffer[MAX_PATH] = {};
    SetLastError(ERROR_SUCCESS);
    BOOL found = GetVolumeNameForVolumeMountPointW(name.mountPoint, buffer, name.bufferLength);
    EXPECT_EQ(found != FALSE, name.error == ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), name.error);
    EXPECT_EQ(std::u16string(buffer), name.volumeName);
  }
}

TEST(SimulatedDriveRoots, RootWithoutAVolumeIsNotReadyAndAnUnknownRootIsNotFound) {
  ScopedDriveRoot r(DriveRoot{u"R:\\", DRIVE_CDROM, u""});
  ScopedDriveRoot s(DriveRoot{u"S:\\", DRIVE_FIXED, kSpareName});
  struct Case {
    const char16_t* root;
    DWORD error;
  };
  for (const Case& c : {Case{u"R:\\", ERROR_NOT_READY}, Case{u"S:\\", ERROR_NOT_READY},
                        Case{u"Q:\\", ERROR_PATH_NOT_FOUND}, Case{nullptr, ERROR_INVALID_PARAMETER}}) {
    SCOPED_TRACE(traced(c.root));
    DWORD serial = 0;
    DWORD clusters = 0;
    ULARGE_INTEGER bytes{};
    EXPECT_FALSE(GetVolumeInformationW(c.root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(GetDiskFreeSpaceW(c.root, &clusters, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(GetDiskFreeSpaceExW(c.root, &bytes, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// The name without its trailing backslash opens the volume's bytes and extents, while the volume is registered.
TEST(SimulatedVolumes, DeviceOpensUnderTheNameWithoutItsBackslash) {
  const std::u16string devicePath = kDataName.substr(0, kDataName.size() - 1);
  {
    Volume volume = volumeNamed(kDataName);
    DISK_EXTENT extent{};
    extent.DiskNumber = 2;
    extent.StartingOffset.QuadPart = 1048576;
    extent.ExtentLength.QuadPart = 4096;
    volume.device.volumeExtents = {extent};
    ScopedVolume data(volume);
    OpenedHandle device(devicePath, GENERIC_READ);
    ASSERT_TRUE(device.isOpen()) << GetLastError();
    unsigned char bytes[512] = {};
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(device.get(), bytes, 512, &count, nullptr));
    EXPECT_EQ(count, 512u);
    EXPECT_EQ(bytes[511], 0x5A);
    VOLUME_DISK_EXTENTS extents{};
    ASSERT_TRUE(DeviceIoControl(device.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents,
                                sizeof(extents), &count, nullptr));
    EXPECT_EQ(extents.NumberOfDiskExtents, 1u);
    EXPECT_EQ(extents.Extents[0].DiskNumber, 2u);
    EXPECT_EQ(extents.Extents[0].StartingOffset.QuadPart, 1048576);
  }
  OpenedHandle gone(devicePath, GENERIC_READ);
  EXPECT_FALSE(gone.isOpen());
}

}  // namespace
