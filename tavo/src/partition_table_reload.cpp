// winReloadDiskPartitionTable: the system re-reads a disk's partition table.
#include <tavo/volumes.h>

#include "call_errors.h"

#include <winapi/winapi.h>

namespace tavo {

void winReloadDiskPartitionTable(void* handle, const String& path) {
  DWORD bytesReturned = 0;
  if (!DeviceIoControl(handle, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &bytesReturned, nullptr)) {
    detail::throwLastSysError("DeviceIoControl(IOCTL_DISK_UPDATE_PROPERTIES)", "winReloadDiskPartitionTable", path);
  }
}

}  // namespace tavo
