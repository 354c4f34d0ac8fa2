// libblkid's functions, looked up once.
#include "linux/blkid_calls.h"

#include "linux/host_library.h"

#include <mutex>

namespace quarn_winapi {
namespace host {
namespace {

// Stops at the first name the library lacks, leaving the later pointers null; loadBlkidCalls hands
// the table out only after ERROR_SUCCESS, so no caller sees it half filled.
DWORD lookUpAll(void* library, BlkidCalls& calls) {
  bool found = lookUpFunction(library, "blkid_new_probe", calls.new_probe) &&
               lookUpFunction(library, "blkid_free_probe", calls.free_probe) &&
               lookUpFunction(library, "blkid_probe_set_device", calls.probe_set_device) &&
               lookUpFunction(library, "blkid_probe_enable_superblocks", calls.probe_enable_superblocks) &&
               lookUpFunction(library, "blkid_probe_set_superblocks_flags", calls.probe_set_superblocks_flags) &&
               lookUpFunction(library, "blkid_probe_enable_partitions", calls.probe_enable_partitions) &&
               lookUpFunction(library, "blkid_do_safeprobe", calls.do_safeprobe) &&
               lookUpFunction(library, "blkid_probe_lookup_value", calls.probe_lookup_value);
  return found ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
}

}  // namespace

const BlkidCalls* loadBlkidCalls(DWORD& error) {
  static std::once_flag once;
  static BlkidCalls calls;
  static DWORD loadError = ERROR_SUCCESS;
  // Threads that ask during the first load wait here until it ends, so calls and loadError can be
  // read below without a lock. A failure is kept too: later calls do not try again but return null
  // with the same error.
  std::call_once(once, [] {
    void* library = openHostLibrary("libblkid.so.1");
    loadError = library == nullptr ? ERROR_DLL_NOT_FOUND : lookUpAll(library, calls);
  });
  error = loadError;
  return loadError == ERROR_SUCCESS ? &calls : nullptr;
}

}  // namespace host
}  // namespace quarn_winapi
