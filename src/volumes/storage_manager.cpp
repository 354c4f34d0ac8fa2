// CStorageManager: the process-wide storage service, created once on first use, and the partition-table reload.
#include <quarn/volumes.h>

#include <tavo/errors.h>
#include <tavo/file_handle.h>
#include <tavo/sync.h>
#include <tavo/volumes.h>

#include <winapi/winapi.h>

namespace quarn {

CStorageManager::CStorageManager() = default;
CStorageManager::CStorageManager(const CStorageManager& other) = default;
CStorageManager::CStorageManager(CStorageManager&& other) noexcept = default;
CStorageManager& CStorageManager::operator=(const CStorageManager& other) = default;
CStorageManager& CStorageManager::operator=(CStorageManager&& other) noexcept = default;
CStorageManager::~CStorageManager() = default;

tavo::P<CStorageManager> CStorageManager::get() {
  typedef tavo::TSafeGlobalPointer<CStorageManager> Holder;
  // A construction that throws leaves the holder unconstructed, so the next call constructs it again.
  static Holder holder(globalInstanceGuard, createInstance, disposeGlobalInstance);
  // The holder's construction has ended for every caller that gets here, and only it and the destructor change
  // the state: waiting for another value would wait for ever.
  const std::uint64_t state = holder.getState();
  if (state == Holder::kStateConstructed) {
    return holder.getInstance();
  }
  if (state == Holder::kStateConstructionFailed) {
    throw tavo::CError("Construction of static object has failed.", tavo::String(), -1, tavo::CProps(), nullptr);
  }
  throw tavo::CError("CStorageManager::get() has no instance to give: the storage manager is released when the "
                     "library is unloaded and not made again, and a guard set elsewhere keeps it from being made",
                     tavo::String(), -1, tavo::CProps(), nullptr);
}

tavo::CSafeGlobalGuard& CStorageManager::globalInstanceGuard() {
  static tavo::CSafeGlobalGuard guard;
  return guard;
}

tavo::P<CStorageManager> CStorageManager::createInstance() {
  return tavo::P<CStorageManager>(new CStorageManager());
}

// The holder drops the instance itself when the library is unloaded; nothing is left to dispose of.
void CStorageManager::disposeGlobalInstance() {}

void CStorageManager::reloadPartitionTable(const tavo::String& diskPath) {
  tavo::CWindowsFileHandle device(diskPath, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                  FILE_FLAG_NO_BUFFERING);
  tavo::winReloadDiskPartitionTable(device.getHandle(), diskPath);
}

}  // namespace quarn
