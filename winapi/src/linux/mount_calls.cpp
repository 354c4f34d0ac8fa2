// libmount's functions, looked up once.
#include "linux/mount_calls.h"

#include "linux/host_library.h"

#include <mutex>

namespace quarn_winapi {
namespace host {
namespace {

// Fills one process-wide table of libmount function pointers on the first loadMountCalls, then
// gives later callers the same table or the same error. lookUpAll stops at the first name it
// cannot find, so the pointers after that one stay null.
DWORD lookUpAll(void* library, MountCalls& calls) {
  bool found = lookUpFunction(library, "mnt_new_table", calls.new_table) &&
               lookUpFunction(library, "mnt_unref_table", calls.unref_table) &&
               lookUpFunction(library, "mnt_new_iter", calls.new_iter) &&
               lookUpFunction(library, "mnt_free_iter", calls.free_iter) &&
               lookUpFunction(library, "mnt_table_parse_mtab", calls.table_parse_mtab) &&
               lookUpFunction(library, "mnt_table_next_fs", calls.table_next_fs) &&
               lookUpFunction(library, "mnt_fs_get_srcpath", calls.fs_get_srcpath) &&
               lookUpFunction(library, "mnt_fs_get_target", calls.fs_get_target) &&
               lookUpFunction(library, "mnt_fs_get_fstype", calls.fs_get_fstype) &&
               lookUpFunction(library, "mnt_fs_is_netfs", calls.fs_is_netfs);
  return found ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
}

}  // namespace

const MountCalls* loadMountCalls(DWORD& error) {
  static std::once_flag once;
  static MountCalls calls;
  // Keeps a failure as well as a success: later calls report it without trying the library again.
  static DWORD loadError = ERROR_SUCCESS;
  // Threads that arrive during the first load wait here, so the plain reads below see finished
  // values.
  std::call_once(once, [] {
    void* library = openHostLibrary("libmount.so.1");
    loadError = library == nullptr ? ERROR_DLL_NOT_FOUND : lookUpAll(library, calls);
  });
  error = loadError;
  // A partly filled table is withheld here.
  return loadError == ERROR_SUCCESS ? &calls : nullptr;
}

}  // namespace host
}  // namespace quarn_winapi
