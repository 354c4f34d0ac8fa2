// The volume and drive-root calls: volume enumeration, volume information, mount points, free space, drive roots
// and drive types, with Windows' buffer rules. Listings come from the simulated backend while it has anything
// registered, else from the host; a root path is asked of the simulated backend first, then of the host.
#include "call_barrier.h"
#include "handle_table.h"
#include "sim/system_faults.h"
#include "volume_backend.h"
#include "wide_text.h"

#include <winapi/winapi.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using quarn_winapi::detail::fail;
using quarn_winapi::detail::failWith;
using quarn_winapi::detail::HandleTable;
using quarn_winapi::detail::VolumeBackend;
using quarn_winapi::sim::SystemCall;

// A length in WCHARs as the calls report it; no list this layer builds comes near the limit.
DWORD reportedLength(std::size_t length) {
  return static_cast<DWORD>(std::min<std::size_t>(length, std::numeric_limits<DWORD>::max()));
}

// Writes text and its NUL into a buffer of capacity WCHARs; false, writing nothing, when they do not fit.
bool copyWithNul(const WideString& text, LPWSTR buffer, DWORD capacity) {
  if (buffer == nullptr || text.size() >= capacity) {
    return false;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  return true;
}

// A list of NUL-terminated strings ending in an empty one: its length in WCHARs with every NUL.
std::size_t multiStringLength(const std::vector<WideString>& items) {
  std::size_t length = 1;
  for (const WideString& item : items) {
    length += item.size() + 1;
  }
  return length;
}

void writeMultiString(const std::vector<WideString>& items, LPWSTR buffer) {
  for (const WideString& item : items) {
    buffer = std::copy(item.begin(), item.end(), buffer);
    *buffer++ = u'\0';
  }
  *buffer = u'\0';
}

bool endsInSeparator(const WideString& path) {
  return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

// The form of a volume name: "\\?\Volume{...}\".
bool isVolumeName(const WideString& name) {
  const WideString prefix = WINAPI_TEXT("\\\\?\\volume{");
  return name.size() > prefix.size() + 2 &&
         quarn_winapi::detail::asciiLower(name.substr(0, prefix.size())) == prefix &&
         name.compare(name.size() - 2, 2, WINAPI_TEXT("}\\")) == 0;
}

VolumeBackend& listingBackend() {
  return quarn_winapi::detail::simulatedVolumesActive() ? quarn_winapi::detail::simulatedVolumes()
                                                         : quarn_winapi::detail::hostVolumes();
}

struct ResolvedRoot {
  VolumeBackend* backend = nullptr;
  WideString volumeName;
};

// The backend that knows rootPath and the volume it names there. A root neither knows fails with unknownError, a
// root the host's system refuses with the system's error; a root known without a volume (a drive without its
// medium) with ERROR_NOT_READY.
DWORD resolveRoot(LPCWSTR rootPath, DWORD unknownError, ResolvedRoot& resolved) {
  if (rootPath == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  WideString path(rootPath);
  for (VolumeBackend* backend : {&quarn_winapi::detail::simulatedVolumes(), &quarn_winapi::detail::hostVolumes()}) {
    DWORD error = backend->resolveRoot(path, resolved.volumeName);
    if (error == quarn_winapi::detail::kUnknownRoot) {
      continue;
    }
    if (error != ERROR_SUCCESS) {
      return error;
    }
    resolved.backend = backend;
    return resolved.volumeName.empty() ? ERROR_NOT_READY : ERROR_SUCCESS;
  }
  return unknownError;
}

// The backend that answers a query of the volume at rootPath (its information, its space) and the name to ask it
// by: a root the simulated backend does not know goes to a host that takes root paths as they are, so that a root
// the system answers without naming its volume (a SUBST or mapped drive) is answered.
DWORD queriedRoot(LPCWSTR rootPath, ResolvedRoot& resolved) {
  VolumeBackend& host = quarn_winapi::detail::hostVolumes();
  WideString simulatedName;
  if (rootPath == nullptr || !host.queriesTakeRootPaths() ||
      quarn_winapi::detail::simulatedVolumes().resolveRoot(rootPath, simulatedName) !=
          quarn_winapi::detail::kUnknownRoot) {
    return resolveRoot(rootPath, ERROR_PATH_NOT_FOUND, resolved);
  }
  resolved.backend = &host;
  resolved.volumeName = rootPath;
  return ERROR_SUCCESS;
}

// A volume enumeration: the names listed when it began, and the next one to give.
struct VolumeCursor {
  std::mutex mutex;
  std::vector<WideString> names;
  std::size_t next = 0;
};

// Find handles are 2 more than a multiple of 4, so they are never 0, INVALID_HANDLE_VALUE or a file handle (those
// are multiples of 4), and CloseHandle refuses them as FindVolumeClose refuses file handles. Never destroyed, so
// that enumerations closed while the process ends still find it.
HandleTable<VolumeCursor>& findHandles() {
  static HandleTable<VolumeCursor>* table = new HandleTable<VolumeCursor>(0x102);
  return *table;
}

// Gives the cursor's next name; it moves on only when the name fitted, so a caller may retry with more room.
BOOL giveNextVolume(VolumeCursor& cursor, LPWSTR volumeName, DWORD bufferLength) {
  std::lock_guard<std::mutex> lock(cursor.mutex);
  if (cursor.next >= cursor.names.size()) {
    return fail(ERROR_NO_MORE_FILES);
  }
  if (!copyWithNul(cursor.names[cursor.next], volumeName, bufferLength)) {
    return fail(ERROR_FILENAME_EXCED_RANGE);
  }
  ++cursor.next;
  return TRUE;
}

HANDLE findFirstVolume(LPWSTR volumeName, DWORD bufferLength) {
  if (volumeName == nullptr) {
    return failWith(INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER);
  }
  DWORD error = quarn_winapi::detail::simulatedSystemFault(SystemCall::FindFirstVolume);
  auto cursor = std::make_shared<VolumeCursor>();
  if (error == ERROR_SUCCESS) {
    error = listingBackend().listVolumes(cursor->names);
  }
  if (error != ERROR_SUCCESS) {
    return failWith(INVALID_HANDLE_VALUE, error);
  }
  if (!giveNextVolume(*cursor, volumeName, bufferLength)) {
    return INVALID_HANDLE_VALUE;
  }
  return findHandles().add(std::move(cursor));
}

BOOL findNextVolume(HANDLE findVolume, LPWSTR volumeName, DWORD bufferLength) {
  std::shared_ptr<VolumeCursor> cursor = findHandles().find(findVolume);
  if (!cursor) {
    return fail(ERROR_INVALID_HANDLE);
  }
  if (volumeName == nullptr) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  DWORD error = quarn_winapi::detail::simulatedSystemFault(SystemCall::FindNextVolume);
  if (error != ERROR_SUCCESS) {
    return fail(error);
  }
  return giveNextVolume(*cursor, volumeName, bufferLength);
}

// The label and the file system name must fit whole with their NULs, or nothing is written.
BOOL getVolumeInformation(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                          LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength, LPDWORD fileSystemFlags,
                          LPWSTR fileSystemNameBuffer, DWORD fileSystemNameSize) {
  ResolvedRoot root;
  DWORD error = queriedRoot(rootPathName, root);
  if (error != ERROR_SUCCESS) {
    return fail(error);
  }
  quarn_winapi::detail::VolumeFactsWanted wanted;
  wanted.label = volumeNameBuffer != nullptr;
  wanted.serialNumber = volumeSerialNumber != nullptr;
  wanted.fileSystem =
      fileSystemNameBuffer != nullptr || maximumComponentLength != nullptr || fileSystemFlags != nullptr;
  quarn_winapi::detail::VolumeFacts facts;
  error = root.backend->getFacts(root.volumeName, wanted, facts);
  if (error != ERROR_SUCCESS) {
    return fail(error);
  }
  if ((wanted.label && facts.label.size() >= volumeNameSize) ||
      (fileSystemNameBuffer != nullptr && facts.fileSystem.size() >= fileSystemNameSize)) {
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (wanted.label) {
    copyWithNul(facts.label, volumeNameBuffer, volumeNameSize);
  }
  if (fileSystemNameBuffer != nullptr) {
    copyWithNul(facts.fileSystem, fileSystemNameBuffer, fileSystemNameSize);
  }
  if (volumeSerialNumber != nullptr) {
    *volumeSerialNumber = facts.serialNumber;
  }
  if (maximumComponentLength != nullptr) {
    *maximumComponentLength = facts.maximumComponentLength;
  }
  if (fileSystemFlags != nullptr) {
    *fileSystemFlags = facts.fileSystemFlags;
  }
  return TRUE;
}

BOOL getVolumePathNames(LPCWSTR volumeName, LPWSTR volumePathNames, DWORD bufferLength, PDWORD returnLength) {
  if (volumeName == nullptr) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (!isVolumeName(volumeName)) {
    return fail(ERROR_INVALID_NAME);
  }
  ResolvedRoot root;
  DWORD error = resolveRoot(volumeName, ERROR_FILE_NOT_FOUND, root);
  std::vector<WideString> mountPoints;
  if (error == ERROR_SUCCESS) {
    error = root.backend->getMountPoints(root.volumeName, mountPoints);
  }
  if (error != ERROR_SUCCESS) {
    return fail(error);
  }
  std::size_t length = multiStringLength(mountPoints);
  if (returnLength != nullptr) {
    *returnLength = reportedLength(length);
  }
  if (volumePathNames == nullptr || length > bufferLength) {
    return fail(ERROR_MORE_DATA);
  }
  writeMultiString(mountPoints, volumePathNames);
  return TRUE;
}

BOOL getVolumeNameForMountPoint(LPCWSTR volumeMountPoint, LPWSTR volumeName, DWORD bufferLength) {
  if (volumeMountPoint == nullptr || volumeName == nullptr) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (!endsInSeparator(volumeMountPoint)) {
    return fail(ERROR_INVALID_NAME);
  }
  ResolvedRoot root;
  DWORD error = resolveRoot(volumeMountPoint, ERROR_FILE_NOT_FOUND, root);
  if (error != ERROR_SUCCESS) {
    return fail(error);
  }
  return copyWithNul(root.volumeName, volumeName, bufferLength) ? TRUE : fail(ERROR_FILENAME_EXCED_RANGE);
}

// The space of the volume at a root path, or the error.
DWORD spaceOf(LPCWSTR rootPath, quarn_winapi::detail::VolumeSpace& space) {
  ResolvedRoot root;
  DWORD error = queriedRoot(rootPath, root);
  return error == ERROR_SUCCESS ? root.backend->getSpace(root.volumeName, space) : error;
}

void setIfAsked(LPDWORD out, DWORD value) {
  if (out != nullptr) {
    *out = value;
  }
}

void setIfAsked(PULARGE_INTEGER out, ULONGLONG value) {
  if (out != nullptr) {
    out->QuadPart = value;
  }
}

BOOL getDiskFreeSpace(LPCWSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                      LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters) {
  quarn_winapi::detail::VolumeSpace space;
  DWORD error = spaceOf(rootPathName, space);
  if (error != ERROR_SUCCESS) {
    return fail(error);
  }
  setIfAsked(sectorsPerCluster, space.sectorsPerCluster);
  setIfAsked(bytesPerSector, space.bytesPerSector);
  setIfAsked(numberOfFreeClusters, space.freeClusters);
  setIfAsked(totalNumberOfClusters, space.totalClusters);
  return TRUE;
}

BOOL getDiskFreeSpaceEx(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                        PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes) {
  quarn_winapi::detail::VolumeSpace space;
  DWORD error = spaceOf(directoryName, space);
  if (error != ERROR_SUCCESS) {
    return fail(error);
  }
  setIfAsked(freeBytesAvailableToCaller, space.freeBytesToCaller);
  setIfAsked(totalNumberOfBytes, space.totalBytes);
  setIfAsked(totalNumberOfFreeBytes, space.freeBytes);
  return TRUE;
}

// Returns the length written without the final NUL, or the length needed with it when the buffer is too short.
// An empty list writes just the final NUL and returns 0, which would read as a failure: the last error is then
// cleared so that callers can tell the two apart.
DWORD getLogicalDriveStrings(DWORD bufferLength, LPWSTR buffer) {
  DWORD error = quarn_winapi::detail::simulatedSystemFault(SystemCall::LogicalDriveStrings);
  std::vector<WideString> roots;
  if (error == ERROR_SUCCESS) {
    error = listingBackend().listDriveRoots(roots);
  }
  if (error != ERROR_SUCCESS) {
    fail(error);
    return 0;
  }
  std::size_t length = multiStringLength(roots);
  if (buffer == nullptr || length > bufferLength) {
    return reportedLength(length);
  }
  writeMultiString(roots, buffer);
  if (roots.empty()) {
    SetLastError(ERROR_SUCCESS);
  }
  return reportedLength(length - 1);
}

UINT getDriveType(LPCWSTR rootPathName) {
  if (rootPathName == nullptr) {
    return DRIVE_NO_ROOT_DIR;
  }
  WideString path(rootPathName);
  UINT driveType = DRIVE_NO_ROOT_DIR;
  if (quarn_winapi::detail::simulatedVolumes().getDriveType(path, driveType) ||
      quarn_winapi::detail::hostVolumes().getDriveType(path, driveType)) {
    return driveType;
  }
  return DRIVE_NO_ROOT_DIR;
}

}  // namespace

namespace quarn_winapi {

using detail::callWithoutThrowing;

HANDLE FindFirstVolumeW(LPWSTR volumeName, DWORD bufferLength) {
  return callWithoutThrowing(INVALID_HANDLE_VALUE, [&] { return findFirstVolume(volumeName, bufferLength); });
}

BOOL FindNextVolumeW(HANDLE findVolume, LPWSTR volumeName, DWORD bufferLength) {
  return callWithoutThrowing(FALSE, [&] { return findNextVolume(findVolume, volumeName, bufferLength); });
}

BOOL FindVolumeClose(HANDLE findVolume) {
  return callWithoutThrowing(FALSE,
                             [&] { return findHandles().remove(findVolume) ? TRUE : fail(ERROR_INVALID_HANDLE); });
}

BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength, LPDWORD fileSystemFlags,
                           LPWSTR fileSystemNameBuffer, DWORD fileSystemNameSize) {
  return callWithoutThrowing(FALSE, [&] {
    return getVolumeInformation(rootPathName, volumeNameBuffer, volumeNameSize, volumeSerialNumber,
                                maximumComponentLength, fileSystemFlags, fileSystemNameBuffer, fileSystemNameSize);
  });
}

BOOL GetVolumePathNamesForVolumeNameW(LPCWSTR volumeName, LPWSTR volumePathNames, DWORD bufferLength,
                                      PDWORD returnLength) {
  return callWithoutThrowing(
      FALSE, [&] { return getVolumePathNames(volumeName, volumePathNames, bufferLength, returnLength); });
}

BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR volumeMountPoint, LPWSTR volumeName, DWORD bufferLength) {
  return callWithoutThrowing(FALSE,
                             [&] { return getVolumeNameForMountPoint(volumeMountPoint, volumeName, bufferLength); });
}

BOOL GetDiskFreeSpaceW(LPCWSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters) {
  return callWithoutThrowing(FALSE, [&] {
    return getDiskFreeSpace(rootPathName, sectorsPerCluster, bytesPerSector, numberOfFreeClusters,
                            totalNumberOfClusters);
  });
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes) {
  return callWithoutThrowing(FALSE, [&] {
    return getDiskFreeSpaceEx(directoryName, freeBytesAvailableToCaller, totalNumberOfBytes, totalNumberOfFreeBytes);
  });
}

DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer) {
  return callWithoutThrowing(DWORD{0}, [&] { return getLogicalDriveStrings(bufferLength, buffer); });
}

UINT GetDriveTypeW(LPCWSTR rootPathName) {
  return callWithoutThrowing(UINT{DRIVE_UNKNOWN}, [&] { return getDriveType(rootPathName); });
}

}  // namespace quarn_winapi
