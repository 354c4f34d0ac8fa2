// libmount, loaded on first use: a process that reads no mount table never maps it, nor the libraries it brings
// along.
#pragma once

#include <winapi/winapi.h>

#include <libmount/libmount.h>

namespace quarn_winapi {
namespace host {

// The libmount functions this backend calls, named as libmount names them without its prefix.
struct MountCalls {
  decltype(&mnt_new_table) new_table;
  decltype(&mnt_unref_table) unref_table;
  decltype(&mnt_new_iter) new_iter;
  decltype(&mnt_free_iter) free_iter;
  decltype(&mnt_table_parse_mtab) table_parse_mtab;
  decltype(&mnt_table_next_fs) table_next_fs;
  decltype(&mnt_fs_get_srcpath) fs_get_srcpath;
  decltype(&mnt_fs_get_target) fs_get_target;
  decltype(&mnt_fs_get_fstype) fs_get_fstype;
  decltype(&mnt_fs_is_netfs) fs_is_netfs;
};

// libmount's functions, loaded once whichever thread asks first; null when the host lacks the library
// (error ERROR_DLL_NOT_FOUND) or one of the functions (ERROR_PROC_NOT_FOUND).
const MountCalls* loadMountCalls(DWORD& error);

}  // namespace host
}  // namespace quarn_winapi
