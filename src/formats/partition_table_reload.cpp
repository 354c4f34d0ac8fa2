// reloadAfterWrite: the system's view of a disk brought up to the layout just written onto it.
#include <quarn/layout_writers.h>
#include <quarn/volumes.h>

#include <tavo/errors.h>

#include <winapi/winapi.h>

namespace quarn {

ReloadResult reloadAfterWrite(const tavo::String& path) {
  try {
    CStorageManager::get()->reloadPartitionTable(path);
  } catch (const tavo::CSysError& error) {
    // The system's answer for a file, and for a device whose partitions it does not scan.
    if (error.getSystemCode() == ERROR_INVALID_FUNCTION) {
      return ReloadResult{ReloadResult::Outcome::NotNeeded, tavo::String()};
    }
    if (error.getSystemCode() == ERROR_BUSY) {
      return ReloadResult{ReloadResult::Outcome::Busy, error.getMessage()};
    }
    throw;
  }
  return ReloadResult{ReloadResult::Outcome::Reloaded, tavo::String()};
}

}  // namespace quarn
