// hostVolumes() on Windows: the system's own volumes, mount points and drive roots, asked of kernel32.
#define WINAPI_NAMESPACE_ONLY
#include "volume_backend.h"

#include <windows.h>

#include <vector>

namespace quarn_winapi {
namespace host {
namespace {

// Names, labels and paths the system gives fit in this many WCHARs; the mount-point list is sized by the system.
constexpr DWORD kNameUnits = MAX_PATH + 1;

// The mount-point and drive-type calls want a root that ends in a separator: "C:" becomes "C:\",
// "C:/" stays, and an empty path becomes "\".
WideString withSeparator(const WideString& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/') ? path : path + L'\\';
}

// The NUL-terminated entries of a list that ends in an empty one, as the system leaves it in units.
std::vector<WideString> splitList(const std::vector<WCHAR>& units) {
  std::vector<WideString> entries;
  // For "C:\", NUL, "D:\", NUL, NUL the entries start at 0 and 4, and the NUL at 8 ends the walk.
  // Each entry must be terminated inside units, because its length is found by scanning for the
  // NUL.
  for (std::size_t start = 0; start < units.size() && units[start] != L'\0';) {
    WideString entry(units.data() + start);
    start += entry.size() + 1;
    entries.push_back(std::move(entry));
  }
  return entries;
}

class SystemVolumes : public detail::VolumeBackend {
 public:
  DWORD listVolumes(std::vector<WideString>& volumeNames) override {
    WCHAR name[kNameUnits] = {};
    ::HANDLE find = ::FindFirstVolumeW(name, kNameUnits);
    if (find == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
    }
    do {
      volumeNames.emplace_back(name);
    } while (::FindNextVolumeW(find, name, kNameUnits));
    // Read before FindVolumeClose, which could replace the last error. ERROR_NO_MORE_FILES is the
    // normal end of the walk; after another error the names already appended stay in volumeNames.
    DWORD error = ::GetLastError();
    ::FindVolumeClose(find);
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
  }

  DWORD resolveRoot(const WideString& rootPath, WideString& volumeName) override {
    WCHAR name[kNameUnits] = {};
    if (!::GetVolumeNameForVolumeMountPointW(withSeparator(rootPath).c_str(), name, kNameUnits)) {
      return ::GetLastError();
    }
    volumeName = name;
    return ERROR_SUCCESS;
  }

  bool queriesTakeRootPaths() const override { return true; }

  DWORD getFacts(const WideString& volumeName, const detail::VolumeFactsWanted& wanted,
                 detail::VolumeFacts& facts) override {
    WCHAR label[kNameUnits] = {};
    WCHAR fileSystem[kNameUnits] = {};
    // Null pointers and zero sizes leave out what was not wanted. The numeric facts then keep
    // their old values, while label and fileSystem become empty because their buffers start
    // zeroed.
    if (!::GetVolumeInformationW(volumeName.c_str(), wanted.label ? label : nullptr, wanted.label ? kNameUnits : 0,
                                 wanted.serialNumber ? &facts.serialNumber : nullptr,
                                 wanted.fileSystem ? &facts.maximumComponentLength : nullptr,
                                 wanted.fileSystem ? &facts.fileSystemFlags : nullptr,
                                 wanted.fileSystem ? fileSystem : nullptr, wanted.fileSystem ? kNameUnits : 0)) {
      return ::GetLastError();
    }
    facts.label = label;
    facts.fileSystem = fileSystem;
    return ERROR_SUCCESS;
  }

  DWORD getMountPoints(const WideString& volumeName, std::vector<WideString>& mountPoints) override {
    DWORD needed = 0;
    std::vector<WCHAR> units(kNameUnits, L'\0');
    // The first try has MAX_PATH + 1 units; if the system then asks for 400, the buffer grows to
    // 400 and the call is repeated. It loops because the list may grow between calls, and gives up
    // when needed is no larger than the buffer, which would otherwise retry forever.
    while (!::GetVolumePathNamesForVolumeNameW(volumeName.c_str(), units.data(), static_cast<DWORD>(units.size()),
                                               &needed)) {
      DWORD error = ::GetLastError();
      if (error != ERROR_MORE_DATA || needed <= units.size()) {
        return error;
      }
      units.assign(needed, L'\0');
    }
    mountPoints = splitList(units);
    return ERROR_SUCCESS;
  }

  DWORD getSpace(const WideString& volumeName, detail::VolumeSpace& space) override {
    ::ULARGE_INTEGER toCaller{};
    ::ULARGE_INTEGER total{};
    ::ULARGE_INTEGER free{};
    // The first call gives the cluster figures, the second the 64-bit byte totals. If only the
    // second fails, the cluster fields of space are already overwritten.
    if (!::GetDiskFreeSpaceW(volumeName.c_str(), &space.sectorsPerCluster, &space.bytesPerSector,
                             &space.freeClusters, &space.totalClusters) ||
        !::GetDiskFreeSpaceExW(volumeName.c_str(), &toCaller, &total, &free)) {
      return ::GetLastError();
    }
    space.freeBytesToCaller = toCaller.QuadPart;
    space.totalBytes = total.QuadPart;
    space.freeBytes = free.QuadPart;
    return ERROR_SUCCESS;
  }

  DWORD listDriveRoots(std::vector<WideString>& roots) override {
    DWORD needed = ::GetLogicalDriveStringsW(0, nullptr);
    if (needed == 0) {
      return ::GetLastError();
    }
    // One unit more than the system asked for, zeroed, so that splitList meets an empty entry
    // after the last root.
    std::vector<WCHAR> units(needed + 1, L'\0');
    if (::GetLogicalDriveStringsW(static_cast<DWORD>(units.size()), units.data()) == 0) {
      return ::GetLastError();
    }
    roots = splitList(units);
    return ERROR_SUCCESS;
  }

  bool getDriveType(const WideString& rootPath, UINT& driveType) override {
    // driveType is set even when the result is false; DRIVE_UNKNOWN still counts as found.
    driveType = ::GetDriveTypeW(withSeparator(rootPath).c_str());
    return driveType != DRIVE_NO_ROOT_DIR;
  }
};

}  // namespace
}  // namespace host

namespace detail {

// Built on the first call and kept until the program exits, so callers may hold the reference but
// must not delete it.
VolumeBackend& hostVolumes() {
  static host::SystemVolumes volumes;
  return volumes;
}

}  // namespace detail
}  // namespace quarn_winapi
