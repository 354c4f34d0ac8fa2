// libblkid, loaded on first use: a process that reads no host superblock never maps it, nor the
// libraries it brings along.
#pragma once

#include <winapi/winapi.h>

#include <blkid/blkid.h>

#include <memory>
#include <type_traits>

namespace quarn_winapi {
namespace host {

// The libblkid functions this backend calls, named as libblkid names them without its prefix.
struct BlkidCalls {
  decltype(&blkid_new_probe) new_probe;
  decltype(&blkid_free_probe) free_probe;
  decltype(&blkid_probe_set_device) probe_set_device;
  decltype(&blkid_probe_enable_superblocks) probe_enable_superblocks;
  decltype(&blkid_probe_set_superblocks_flags) probe_set_superblocks_flags;
  decltype(&blkid_probe_enable_partitions) probe_enable_partitions;
  decltype(&blkid_do_safeprobe) do_safeprobe;
  decltype(&blkid_probe_lookup_value) probe_lookup_value;
};

// libblkid's functions, loaded once whichever thread asks first; null when the host lacks the library
// (error ERROR_DLL_NOT_FOUND) or one of the functions (ERROR_PROC_NOT_FOUND).
const BlkidCalls* loadBlkidCalls(DWORD& error);

// A probe freed through the library that made it.
struct ProbeDeleter {
  decltype(&blkid_free_probe) freeProbe;
  void operator()(blkid_probe probe) const { freeProbe(probe); }
};
using ProbeHandle = std::unique_ptr<std::remove_pointer<blkid_probe>::type, ProbeDeleter>;

// The loaded library and a new probe of it; ERROR_SUCCESS, or the error of loading it (ERROR_NOT_ENOUGH_MEMORY when
// it makes no probe).
inline DWORD newProbe(const BlkidCalls*& blkid, ProbeHandle& probe) {
  DWORD error = ERROR_SUCCESS;
  blkid = loadBlkidCalls(error);
  if (blkid == nullptr) {
    return error;
  }
  probe = ProbeHandle(blkid->new_probe(), {blkid->free_probe});
  return probe ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace host
}  // namespace quarn_winapi
