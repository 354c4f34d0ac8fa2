// Where a host block device lies on a whole disk, as IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS and
// IOCTL_STORAGE_GET_DEVICE_NUMBER report it. A kernel partition lies on its whole disk at its sysfs start; a loop
// device at an offset over the same backing file as a loop device at offset 0 lies on that device at the offset;
// any other block device is a whole disk of its own, at offset 0.
#pragma once

#include "linux/block_devices.h"

#include <winapi/winapi.h>

#include <cstdint>
#include <sys/types.h>

namespace quarn_winapi {
namespace host {

// The answer to IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS or IOCTL_STORAGE_GET_DEVICE_NUMBER for the block device
// sysfs describes, sizeBytes long: sysfs tells the place, with no access to the device.
DWORD answerDevicePlaceQuery(DWORD code, const SysfsDevice& device, std::uint64_t sizeBytes, void* outBuffer,
                             DWORD outSize, DWORD& bytesReturned);

}  // namespace host
}  // namespace quarn_winapi
