// CDeviceManager: the volumes the system has mounted and its drive roots, each list read whole or not at all.
#include <tavo/errors.h>
#include <tavo/volumes.h>

#include "call_errors.h"
#include "volume_limits.h"
#include "wide_units.h"

#include <winapi/winapi.h>

#include <algorithm>
#include <vector>

namespace tavo {
namespace {

using detail::CWideBuffer;
using detail::throwBadAnswer;
using detail::throwLastSysError;

// Closes a volume enumeration on every way out.
class CVolumeFindHandle {
 public:
  explicit CVolumeFindHandle(HANDLE findHandle) : handle(findHandle) {}
  CVolumeFindHandle(const CVolumeFindHandle&) = delete;
  CVolumeFindHandle& operator=(const CVolumeFindHandle&) = delete;
  ~CVolumeFindHandle() { FindVolumeClose(handle); }
  HANDLE get() const { return handle; }

 private:
  HANDLE handle;
};

const char* const kVolumesAction = "CDeviceManager::getMountedVolumeInfos";

// The volume names in the system's order; ERROR_NO_MORE_FILES ends the list, any other failure throws.
std::vector<String> listVolumeNames() {
  std::vector<String> names;
  CWideBuffer first(detail::kVolumeNameUnits);
  HANDLE findHandle = FindFirstVolumeW(first.data(), first.getCapacity());
  if (findHandle == INVALID_HANDLE_VALUE) {
    if (getLastSysError() == ERROR_NO_MORE_FILES) {
      return names;
    }
    throwLastSysError("FindFirstVolumeW", kVolumesAction, String());
  }
  CVolumeFindHandle find(findHandle);
  names.push_back(first.getText());
  for (;;) {
    CWideBuffer next(detail::kVolumeNameUnits);
    if (!FindNextVolumeW(find.get(), next.data(), next.getCapacity())) {
      if (getLastSysError() == ERROR_NO_MORE_FILES) {
        return names;
      }
      throwLastSysError("FindNextVolumeW", kVolumesAction, String());
    }
    if (names.size() == detail::kMaxMountedVolumes) {
      throwBadAnswer("The system lists more than " + String::fromUInt64(detail::kMaxMountedVolumes) + " volumes",
                     "FindNextVolumeW", kVolumesAction, String());
    }
    names.push_back(next.getText());
  }
}

// The drive root list: a call answers the length it needs when the buffer is too short, and the length it wrote
// (less than the buffer) when it fits.
std::vector<String> listDriveRoots() {
  const char* func = "GetLogicalDriveStringsW";
  const char* action = "CDeviceManager::getWindowsDriveRoots";
  std::size_t offered = detail::kFirstListUnits;
  for (int attempt = 0; attempt < detail::kMaxListAttempts; ++attempt) {
    CWideBuffer list(offered);
    // 0 is also the written length of an empty list: only a last error tells a failure.
    SetLastError(ERROR_SUCCESS);
    DWORD answered = GetLogicalDriveStringsW(list.getCapacity(), list.data());
    if (answered == 0 && getLastSysError() != ERROR_SUCCESS) {
      throwLastSysError(func, action, String());
    }
    if (answered < list.getCapacity()) {
      return list.getList();
    }
    if (answered > detail::kMaxDriveRootListUnits) {
      throwBadAnswer("The drive root list needs " + String::fromUInt64(answered) + " characters, more than the " +
                         String::fromUInt64(detail::kMaxDriveRootListUnits) + " accepted",
                     func, action, String());
    }
    offered = answered > offered ? answered : std::min(offered * 2, detail::kMaxDriveRootListUnits);
  }
  throwBadAnswer("The drive root list kept growing", func, action, String());
}

}  // namespace

P<CDeviceManager> CDeviceManager::get() {
  static const P<CDeviceManager> instance(new CDeviceManager());
  return instance;
}

void CDeviceManager::getMountedVolumeInfos(TArray<P<COnDemandVolumeInfo>>& volumes) {
  for (const String& name : listVolumeNames()) {
    volumes.append(P<COnDemandVolumeInfo>(new COnDemandVolumeInfo(CVolumeID(name))));
  }
}

void CDeviceManager::getWindowsDriveRoots(TArray<CWindowsPath>& roots) {
  for (const String& root : listDriveRoots()) {
    roots.append(CWindowsPath(root));
  }
}

}  // namespace tavo
