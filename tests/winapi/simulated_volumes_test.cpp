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
using winapi_test::kWindowsHost;

// Tests register simulated volumes and drive roots through scoped objects, call the Windows volume
// functions, and compare the results, last-error codes and buffers with the registered fields.
// Most setups start from volumeNamed, and a drive root is tied to a volume by carrying that
// volume's name. Registrations are shared state that lasts as long as the scoped object, so block
// boundaries and declaration order are part of what is tested. The last error has to be read
// before another call can replace it. The three names here have equal length, so a buffer sized
// for one also fits the others.
const WideString kDataName = WINAPI_TEXT("\\\\?\\Volume{0d5c2a4e-1111-4c1e-9d55-5a9b1c7e0001}\\");
const WideString kBootName = WINAPI_TEXT("\\\\?\\Volume{0d5c2a4e-2222-4c1e-9d55-5a9b1c7e0002}\\");
const WideString kSpareName = WINAPI_TEXT("\\\\?\\Volume{0d5c2a4e-3333-4c1e-9d55-5a9b1c7e0003}\\");

// ASCII text of a path, for traces; "null" for none.
std::string traced(const WCHAR* path) {
  // Building a string from a null pointer is undefined, and the tables below do contain null
  // roots.
  if (path == nullptr) {
    return "null";
  }
  // Each UTF-16 unit is narrowed to one char, which keeps the text intact only while the paths are
  // ASCII.
  WideString wide(path);
  return std::string(wide.begin(), wide.end());
}

// Builds the baseline volume without registering it, so a test can still change fields or add
// faults before handing it to ScopedVolume. Its mount points are empty unless given.
Volume volumeNamed(const WideString& name, std::vector<WideString> mountPoints = {}) {
  Volume volume;
  volume.name = name;
  // The image is 8 sectors of 512 bytes, 4096 in all, filled with a non-zero byte so that a device
  // read can be told from a zeroed buffer.
  volume.device.image.assign(8 * 512, 0x5A);
  volume.fileSystem = WINAPI_TEXT("NTFS");
  volume.label = WINAPI_TEXT("Data");
  volume.serialNumber = 0x1234ABCD;
  volume.mountPoints = std::move(mountPoints);
  // The cluster and byte figures are separate fields and have to be kept in step by hand: 8 * 512
  // is 4096 bytes a cluster, so 1000 clusters make 4096000 bytes and 250 free ones make 1024000.
  volume.sectorsPerCluster = 8;
  volume.bytesPerSector = 512;
  volume.totalClusters = 1000;
  volume.freeClusters = 250;
  volume.totalBytes = 4096000;
  volume.freeBytes = 1024000;
  return volume;
}

// The names FindFirstVolumeW and FindNextVolumeW give, until the first failure, and that failure.
std::vector<WideString> enumerateVolumes(DWORD& endError) {
  std::vector<WideString> names;
  WCHAR name[MAX_PATH];
  HANDLE find = FindFirstVolumeW(name, MAX_PATH);
  // With nothing to list, the first call itself fails and there is no handle to close, so its
  // error is the end error.
  if (find == INVALID_HANDLE_VALUE) {
    endError = GetLastError();
    return names;
  }
  EXPECT_NE(find, nullptr);
  // FindFirstVolumeW has already delivered a name, so the body stores it before asking for the
  // next one.
  do {
    names.push_back(name);
  } while (FindNextVolumeW(find, name, MAX_PATH));
  // Read before the closing checks, because the second FindVolumeClose sets ERROR_INVALID_HANDLE
  // and would hide why the listing ended.
  endError = GetLastError();
  EXPECT_TRUE(FindVolumeClose(find));
  // A handle that was already closed must be refused.
  EXPECT_FALSE(FindVolumeClose(find));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  return names;
}

TEST(SimulatedVolumes, AreEnumeratedInRegistrationOrderAndReplacedInPlace) {
  DWORD endError = ERROR_SUCCESS;
  {
    // With a drive root registered but no volume, the listing is empty and ends in
    // ERROR_NO_MORE_FILES at the first call.
    ScopedDriveRoot rootOnly(DriveRoot{WINAPI_TEXT("R:\\"), DRIVE_CDROM, WINAPI_TEXT("")});
    EXPECT_TRUE(enumerateVolumes(endError).empty());
    EXPECT_EQ(endError, ERROR_NO_MORE_FILES);
  }
  ScopedVolume data(volumeNamed(kDataName));
  ScopedVolume boot(volumeNamed(kBootName));
  ScopedVolume spare(volumeNamed(kSpareName));
  // Carries the name of a volume that is already registered, so registering it must replace that
  // entry and not add a fourth.
  Volume relabelled = volumeNamed(kDataName);
  relabelled.label = WINAPI_TEXT("Renamed");
  quarn_winapi::sim::registerVolume(relabelled);
  // The data volume keeps its first place. A replacement that was removed and appended would give
  // boot, spare, data instead.
  EXPECT_EQ(enumerateVolumes(endError), (std::vector<WideString>{kDataName, kBootName, kSpareName}));
  EXPECT_EQ(endError, ERROR_NO_MORE_FILES);
  WCHAR label[16];
  // The new label shows that the fields were replaced, which the unchanged list of names cannot
  // tell.
  ASSERT_TRUE(GetVolumeInformationW(kDataName.c_str(), label, 16, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(WideString(label), WINAPI_TEXT("Renamed"));
}

TEST(SimulatedVolumes, FindHandlesAreNoFileHandles) {
  ScopedVolume data(volumeNamed(kDataName));
  WCHAR name[MAX_PATH];
  HANDLE find = FindFirstVolumeW(name, MAX_PATH);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // CloseHandle must refuse a volume find handle and leave it open, which the successful
  // FindVolumeClose after it confirms.
  EXPECT_FALSE(CloseHandle(find));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(FindVolumeClose(find));
  // Once closed, the handle no longer continues the listing.
  EXPECT_FALSE(FindNextVolumeW(find, name, MAX_PATH));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A name that does not fit fails the call; FindNextVolumeW stays on it, so a retry with room gets it.
TEST(SimulatedVolumes, VolumeNamesNeedRoomForTheirNul) {
  ScopedVolume data(volumeNamed(kDataName));
  ScopedVolume boot(volumeNamed(kBootName));
  // The name has 49 characters, so 50 is the smallest length that also holds the NUL, and 49 must
  // fail.
  const DWORD fits = static_cast<DWORD>(kDataName.size() + 1);
  WCHAR name[MAX_PATH];
  // The failed first call returns no handle, so there is nothing to close before the next attempt.
  EXPECT_EQ(FindFirstVolumeW(name, fits - 1), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  HANDLE find = FindFirstVolumeW(name, fits);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WideString(name), kDataName);
  EXPECT_FALSE(FindNextVolumeW(find, name, fits - 1));
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  // Only two volumes exist, so if the failed call had moved on, this one would find the end of the
  // list instead of the boot volume.
  ASSERT_TRUE(FindNextVolumeW(find, name, fits));
  EXPECT_EQ(WideString(name), kBootName);
  EXPECT_TRUE(FindVolumeClose(find));
}

TEST(SimulatedVolumes, SystemFaultsFailTheListingCalls) {
  ScopedVolume data(volumeNamed(kDataName));
  ScopedVolume boot(volumeNamed(kBootName));
  ScopedDriveRoot root(DriveRoot{WINAPI_TEXT("D:\\"), DRIVE_FIXED, kDataName});
  WCHAR buffer[MAX_PATH];
  {
    // Each fault lives in its own block, so the same call works again as soon as the block ends.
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
  // The injected failure did not use up an entry: the boot volume is still the next one.
  ASSERT_TRUE(FindNextVolumeW(find, buffer, MAX_PATH));
  EXPECT_EQ(WideString(buffer), kBootName);
  EXPECT_TRUE(FindVolumeClose(find));
  {
    ScopedSystemFault fault(SystemCall::LogicalDriveStrings, ERROR_GEN_FAILURE);
    EXPECT_EQ(GetLogicalDriveStringsW(MAX_PATH, buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  }
  // "D:\" and its NUL make 4. The NUL that ends the whole list is not counted on success.
  EXPECT_EQ(GetLogicalDriveStringsW(MAX_PATH, buffer), 4u);
}

// Every spelling of the volume's root answers with its fields.
TEST(SimulatedVolumes, AnswerThroughTheirNameMountPointsAndDriveRoots) {
  ScopedVolume data(volumeNamed(kDataName, {WINAPI_TEXT("E:\\"), WINAPI_TEXT("C:\\mnt\\data\\")}));
  // The drive type is held by the root and not by the volume, so DRIVE_REMOVABLE can reach the
  // other spellings only through the volume name stored here.
  ScopedDriveRoot root(DriveRoot{WINAPI_TEXT("E:\\"), DRIVE_REMOVABLE, kDataName});
  const WideString noSeparator = kDataName.substr(0, kDataName.size() - 1);
  // The spellings cover the full name, the name without its last backslash, a drive root, a
  // lower-case drive without a backslash, and a folder mount point in different case.
  for (const WideString& rootPath :
       {kDataName, noSeparator, WideString(WINAPI_TEXT("E:\\")), WideString(WINAPI_TEXT("e:")),
        WideString(WINAPI_TEXT("C:\\MNT\\Data\\"))}) {
    SCOPED_TRACE(traced(rootPath.c_str()));
    WCHAR label[MAX_PATH];
    WCHAR fileSystem[MAX_PATH];
    DWORD serial = 0;
    DWORD componentLength = 0;
    // Starts non-zero so that the 0 expected below proves the call wrote it.
    DWORD flags = 7;
    ASSERT_TRUE(GetVolumeInformationW(rootPath.c_str(), label, MAX_PATH, &serial, &componentLength, &flags,
                                      fileSystem, MAX_PATH))
        << GetLastError();
    EXPECT_EQ(WideString(label), WINAPI_TEXT("Data"));
    EXPECT_EQ(WideString(fileSystem), WINAPI_TEXT("NTFS"));
    EXPECT_EQ(serial, 0x1234ABCDu);
    EXPECT_EQ(componentLength, 255u);
    EXPECT_EQ(flags, 0u);
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceW(rootPath.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                  &totalClusters));
    // 8 sectors of 512 bytes give the 4096-byte cluster.
    EXPECT_EQ(sectorsPerCluster * bytesPerSector, 4096u);
    EXPECT_EQ(freeClusters, 250u);
    EXPECT_EQ(totalClusters, 1000u);
    ULARGE_INTEGER toCaller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(rootPath.c_str(), &toCaller, &total, &free));
    // The volume has a single free-byte figure, so the amount free to the caller and the amount
    // free in total are both 1024000.
    EXPECT_EQ(toCaller.QuadPart, 1024000u);
    EXPECT_EQ(total.QuadPart, 4096000u);
    EXPECT_EQ(free.QuadPart, 1024000u);
    // The output pointers are optional: a caller may ask for the total alone.
    ASSERT_TRUE(GetDiskFreeSpaceExW(rootPath.c_str(), nullptr, &total, nullptr));
    EXPECT_EQ(GetDriveTypeW(rootPath.c_str()), static_cast<UINT>(DRIVE_REMOVABLE));
  }
}

TEST(SimulatedVolumes, LabelAndFileSystemNameMustFitWithTheirNuls) {
  ScopedVolume data(volumeNamed(kDataName));
  // The marker in the first element shows whether a failed call wrote to the buffer.
  WCHAR label[8] = {u'x'};
  WCHAR fileSystem[8] = {u'x'};
  // "Data" needs 5 units with its NUL, so 4 is one short. The file system buffer is large enough
  // and must still stay untouched, which means a failure on one string writes neither.
  EXPECT_FALSE(GetVolumeInformationW(kDataName.c_str(), label, 4, nullptr, nullptr, nullptr, fileSystem, 8));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(fileSystem[0], u'x');
  EXPECT_FALSE(GetVolumeInformationW(kDataName.c_str(), label, 8, nullptr, nullptr, nullptr, fileSystem, 4));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Checked after both failures, so it covers the call where the label was too long as well as the
  // one where only the file system name was.
  EXPECT_EQ(label[0], u'x');
  // 5 units are exactly enough for either four-letter string and its NUL.
  ASSERT_TRUE(GetVolumeInformationW(kDataName.c_str(), label, 5, nullptr, nullptr, nullptr, fileSystem, 5));
  EXPECT_EQ(WideString(label), WINAPI_TEXT("Data"));
  EXPECT_EQ(WideString(fileSystem), WINAPI_TEXT("NTFS"));
}

// Which call each VolumeQuery fails: only the calls that ask for that piece.
TEST(SimulatedVolumes, EachVolumeFaultFailsTheCallsThatAskForItsPiece) {
  // The enumerators number the questions from 0, and kAsks, being last, is their count and the
  // loop bound below. A new question has to go before it.
  enum Ask { Label, FileSystemName, ComponentLength, SerialNumber, MountPoints, FreeSpace, FreeSpaceEx, kAsks };
  auto ask = [](Ask what) {
    WCHAR text[MAX_PATH];
    DWORD number = 0;
    ULARGE_INTEGER bytes{};
    const WCHAR* root = kDataName.c_str();
    // Each question passes null for the outputs it does not want, so a fault on one piece cannot
    // fail a call through another.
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
      // Stands for FreeSpaceEx and gives the lambda a return on every path. The loop stops before
      // kAsks, so that value does not get here.
      default:
        return GetDiskFreeSpaceExW(root, &bytes, nullptr, nullptr);
    }
  };
  struct Case {
    VolumeQuery query;
    std::vector<Ask> failing;
  };
  // FileSystem fails two questions, because the component length is part of the same piece as the
  // file system name, and FreeSpace fails both free-space calls.
  const Case cases[] = {
      {VolumeQuery::Label, {Label}},
      {VolumeQuery::FileSystem, {FileSystemName, ComponentLength}},
      {VolumeQuery::SerialNumber, {SerialNumber}},
      {VolumeQuery::MountPoints, {MountPoints}},
      {VolumeQuery::FreeSpace, {FreeSpace, FreeSpaceEx}},
  };
  for (const Case& c : cases) {
    Volume volume = volumeNamed(kDataName, {WINAPI_TEXT("F:\\")});
    volume.faults = {VolumeFault{c.query, ERROR_CRC}};
    // Registered inside the loop body, so one case's fault is gone before the next volume of the
    // same name is registered.
    ScopedVolume faulty(volume);
    // All seven questions are asked for each fault. With the FileSystem fault, 1 and 2 must fail
    // and the other five must succeed.
    for (int what = 0; what < kAsks; ++what) {
      SCOPED_TRACE(testing::Message() << "query " << static_cast<int>(c.query) << ", ask " << what);
      bool fails = std::find(c.failing.begin(), c.failing.end(), what) != c.failing.end();
      // Clears the error left by the previous question, since a successful call is expected to
      // leave ERROR_SUCCESS in place.
      SetLastError(ERROR_SUCCESS);
      EXPECT_EQ(ask(static_cast<Ask>(what)) == FALSE, fails);
      EXPECT_EQ(GetLastError(), fails ? ERROR_CRC : ERROR_SUCCESS);
    }
  }
}

TEST(SimulatedVolumes, MountPointsComeAsAListEndingInAnEmptyString) {
  ScopedVolume data(volumeNamed(kDataName, {WINAPI_TEXT("G:\\"), WINAPI_TEXT("C:\\mnt\\g\\")}));
  ScopedVolume bare(volumeNamed(kSpareName));
  // "G:\" and its NUL take 4 units, "C:\mnt\g\" and its NUL take 10, and the closing NUL makes 15.
  // The length is given because the constructor would otherwise stop at the first NUL.
  const WideString list(WINAPI_TEXT("G:\\\0C:\\mnt\\g\\\0\0"), 15);
  WCHAR buffer[64];
  DWORD returned = 0;
  // 14 units hold both paths with their NULs but not the closing one, so it is the largest length
  // that must fail.
  for (DWORD shortLength : {0u, 1u, 14u}) {
    SCOPED_TRACE(shortLength);
    // Reset each time so that the 15 of an earlier round cannot satisfy the check.
    returned = 0;
    EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(kDataName.c_str(), buffer, shortLength, &returned));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(returned, 15u);
  }
  ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(kDataName.c_str(), buffer, 15, &returned));
  EXPECT_EQ(returned, 15u);
  EXPECT_EQ(WideString(buffer, 15), list);
  ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(kSpareName.c_str(), buffer, 64, &returned));
  // A volume without mount points succeeds with an empty list, which is the closing NUL alone.
  EXPECT_EQ(returned, 1u);
  EXPECT_EQ(buffer[0], u'\0');

  struct Refusal {
    const WCHAR* volumeName;
    DWORD error;
  };
  // A name the simulated volumes do not know goes on to the host: Linux's backend knows no such volume, and
  // Windows fails it with an error of its own, passed through as the system gave it.
  const DWORD unknownVolumeError = kWindowsHost ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  const Refusal refusals[] = {
      {WINAPI_TEXT("G:\\"), ERROR_INVALID_NAME},
      {WINAPI_TEXT("\\\\?\\Volume{0d5c2a4e-1111-4c1e-9d55-5a9b1c7e0001}"), ERROR_INVALID_NAME},
      {WINAPI_TEXT("\\\\?\\Volume{0d5c2a4e-9999-4c1e-9d55-5a9b1c7e0009}\\"), unknownVolumeError},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(traced(refusal.volumeName));
    EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(refusal.volumeName, buffer, 64, &returned));
    // ERROR_SUCCESS in the table means that any error will do, as the exact code is the host's.
    if (refusal.error == ERROR_SUCCESS) {
      EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(GetLastError(), refusal.error);
    }
  }
}

TEST(SimulatedDriveRoots, AreListedInRegistrationOrderWithWindowsLengths) {
  ScopedDriveRoot d(DriveRoot{WINAPI_TEXT("D:\\"), DRIVE_FIXED, kDataName});
  ScopedDriveRoot a(DriveRoot{WINAPI_TEXT("A:\\"), DRIVE_REMOVABLE, WINAPI_TEXT("")});
  // Two roots of 3 characters with a NUL each take 8 units, and the closing NUL makes 9.
  const WideString list(WINAPI_TEXT("D:\\\0A:\\\0\0"), 9);
  WCHAR buffer[16] = {};
  EXPECT_EQ(GetLogicalDriveStringsW(0, nullptr), 9u);
  // A buffer that is too short gets the needed size, 9, closing NUL included, and stays empty.
  EXPECT_EQ(GetLogicalDriveStringsW(8, buffer), 9u);
  EXPECT_EQ(buffer[0], u'\0');
  // On success the count leaves the closing NUL out, so 8 comes back although 9 units are written.
  // A result below the buffer length therefore means that the list fitted.
  ASSERT_EQ(GetLogicalDriveStringsW(9, buffer), 8u);
  EXPECT_EQ(WideString(buffer, 9), list);
}

TEST(SimulatedDriveRoots, EmptyListIsNoFailure) {
  ScopedVolume data(volumeNamed(kDataName));
  WCHAR buffer[4] = {u'x'};
  // A return of 0 also means failure, so the call has to replace this stale error with
  // ERROR_SUCCESS to tell the two apart.
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(GetLogicalDriveStringsW(4, buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The marker is overwritten, so the buffer holds a valid empty list.
  EXPECT_EQ(buffer[0], u'\0');
}

TEST(SimulatedDriveRoots, AnswerTheirTypeAndVolume) {
  ScopedVolume data(volumeNamed(kDataName, {WINAPI_TEXT("D:\\"), WINAPI_TEXT("C:\\data\\")}));
  ScopedVolume boot(volumeNamed(kBootName, {WINAPI_TEXT("C:\\")}));
  ScopedDriveRoot d(DriveRoot{WINAPI_TEXT("D:\\"), DRIVE_REMOTE, kDataName});
  ScopedDriveRoot c(DriveRoot{WINAPI_TEXT("C:\\"), DRIVE_FIXED, kBootName});
  ScopedDriveRoot r(DriveRoot{WINAPI_TEXT("R:\\"), DRIVE_CDROM, WINAPI_TEXT("")});
  struct TypeCase {
    const WCHAR* root;
    UINT driveType;
  };
  const TypeCase types[] = {
      {WINAPI_TEXT("D:\\"), DRIVE_REMOTE},
      {WINAPI_TEXT("d:"), DRIVE_REMOTE},
      {WINAPI_TEXT("R:\\"), DRIVE_CDROM},
      {kDataName.c_str(), DRIVE_REMOTE},
      {WINAPI_TEXT("C:\\data\\"), DRIVE_REMOTE},
      {WINAPI_TEXT("Q:\\"), DRIVE_NO_ROOT_DIR},
#if !defined(_WIN32)
      // A Linux host has no drive for them; on Windows they name the current directory's drive.
      {WINAPI_TEXT(""), DRIVE_NO_ROOT_DIR},
      {nullptr, DRIVE_NO_ROOT_DIR},
#endif
  };
  for (const TypeCase& type : types) {
    SCOPED_TRACE(traced(type.root));
    EXPECT_EQ(GetDriveTypeW(type.root), type.driveType);
  }

  struct NameCase {
    const WCHAR* mountPoint;
    DWORD bufferLength;
    DWORD error;
    WideString volumeName;
  };
  const DWORD fits = static_cast<DWORD>(kDataName.size() + 1);
  // This call is stricter than GetDriveTypeW: "D:" without its backslash is an invalid name here,
  // while "d:" above is accepted.
  const NameCase names[] = {
      {WINAPI_TEXT("D:\\"), fits, ERROR_SUCCESS, kDataName},
      {WINAPI_TEXT("C:\\data\\"), fits, ERROR_SUCCESS, kDataName},
      {WINAPI_TEXT("C:\\"), MAX_PATH, ERROR_SUCCESS, kBootName},
      {WINAPI_TEXT("D:\\"), fits - 1, ERROR_FILENAME_EXCED_RANGE, WINAPI_TEXT("")},
      {WINAPI_TEXT("D:"), MAX_PATH, ERROR_INVALID_NAME, WINAPI_TEXT("")},
      {WINAPI_TEXT("R:\\"), MAX_PATH, ERROR_NOT_READY, WINAPI_TEXT("")},
      {WINAPI_TEXT("Q:\\"), MAX_PATH, ERROR_FILE_NOT_FOUND, WINAPI_TEXT("")},
  };
  for (const NameCase& name : names) {
    SCOPED_TRACE(traced(name.mountPoint));
    // Zeroed so that the comparison below reads a terminated string even when the call fails
    // without writing.
    WCHAR buffer[MAX_PATH] = {};
    SetLastError(ERROR_SUCCESS);
    BOOL found = GetVolumeNameForVolumeMountPointW(name.mountPoint, buffer, name.bufferLength);
    EXPECT_EQ(found != FALSE, name.error == ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), name.error);
    EXPECT_EQ(WideString(buffer), name.volumeName);
  }
}

TEST(SimulatedDriveRoots, RootWithoutAVolumeIsNotReadyAndAnUnknownRootIsNotFound) {
  ScopedDriveRoot r(DriveRoot{WINAPI_TEXT("R:\\"), DRIVE_CDROM, WINAPI_TEXT("")});
  ScopedDriveRoot s(DriveRoot{WINAPI_TEXT("S:\\"), DRIVE_FIXED, kSpareName});
  struct Case {
    const WCHAR* root;
    DWORD error;
  };
  // An unknown root gives ERROR_PATH_NOT_FOUND in these three calls, whereas
  // GetVolumeNameForVolumeMountPointW above gives ERROR_FILE_NOT_FOUND for the same Q:\.
  for (const Case& c : {Case{WINAPI_TEXT("R:\\"), ERROR_NOT_READY}, Case{WINAPI_TEXT("S:\\"), ERROR_NOT_READY},
                        Case{WINAPI_TEXT("Q:\\"), ERROR_PATH_NOT_FOUND}, Case{nullptr, ERROR_INVALID_PARAMETER}}) {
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
  const WideString devicePath = kDataName.substr(0, kDataName.size() - 1);
  {
    Volume volume = volumeNamed(kDataName);
    DISK_EXTENT extent{};
    // The extent starts 1 MiB into disk 2 and is 4096 bytes long, the size of the image.
    extent.DiskNumber = 2;
    extent.StartingOffset.QuadPart = 1048576;
    extent.ExtentLength.QuadPart = 4096;
    volume.device.volumeExtents = {extent};
    ScopedVolume data(volume);
    // Declared after the volume, so the handle is closed before the volume is unregistered.
    OpenedHandle device(devicePath, GENERIC_READ);
    ASSERT_TRUE(device.isOpen()) << GetLastError();
    unsigned char bytes[512] = {};
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(device.get(), bytes, 512, &count, nullptr));
    EXPECT_EQ(count, 512u);
    // The buffer began as zeros, so the fill byte in its last place shows that the whole sector
    // arrived.
    EXPECT_EQ(bytes[511], 0x5A);
    // The structure has room for one extent, which is exactly what the volume has.
    VOLUME_DISK_EXTENTS extents{};
    ASSERT_TRUE(DeviceIoControl(device.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents,
                                sizeof(extents), &count, nullptr));
    EXPECT_EQ(extents.NumberOfDiskExtents, 1u);
    EXPECT_EQ(extents.Extents[0].DiskNumber, 2u);
    EXPECT_EQ(extents.Extents[0].StartingOffset.QuadPart, 1048576);
  }
  // The same path fails once the block has ended, so the device goes with its registration.
  OpenedHandle gone(devicePath, GENERIC_READ);
  EXPECT_FALSE(gone.isOpen());
}

}  // namespace
