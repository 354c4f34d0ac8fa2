// The host's mount table as libmount reads it (/proc/self/mountinfo), in table order, with what the volume calls
// need of each mount: its target, its file system type and the block device behind it.
#pragma once

#include <winapi/winapi.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace quarn_winapi {
namespace host {

struct MountEntry {
  std::string target;
  std::string fileSystemType;
  // The block device mounted there; 0 when none is (tmpfs, overlay, a FUSE file system on a file).
  dev_t blockDevice = 0;
  bool remote = false;
};

// ERROR_SUCCESS with the mounts, or the error of reading the table.
DWORD readMountTable(std::vector<MountEntry>& mounts);

}  // namespace host
}  // namespace quarn_winapi
