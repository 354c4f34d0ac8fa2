// Where a host block device lies on a whole disk, as IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS and
// IOCTL_STORAGE_GET_DEVICE_NUMBER report it. A kernel partition lies on its whole disk at its sysfs start; a loop
// device at an offset over the same backing file as a loop device at offset 0 lies on that device at the offset;
// any other block device is a whole disk of its own, at offset 0.
#pragma once

#include <winapi/winapi.h>

#include <cstdint>
#include <sys/types.h>

namespace quarn_winapi {
namespace host {

struct DevicePlace {
  dev_t wholeDisk = 0;
  std::uint64_t offsetBytes = 0;
  std::uint64_t lengthBytes = 0;
  // As the whole disk's drive layout numbers the partition at that place; 0 for a whole disk.
  DWORD partitionNumber = 0;
};

// The place of the block device open on fd (device number device, sizeBytes long).
DevicePlace findDevicePlace(int fd, dev_t device, std::uint64_t sizeBytes);
DWORD fillVolumeDiskExtents(const DevicePlace& place, void* outBuffer, DWORD outSize, DWORD& bytesReturned);
DWORD fillStorageDeviceNumber(const DevicePlace& place, void* outBuffer, DWORD outSize, DWORD& bytesReturned);

}  // namespace host
}  // namespace quarn_winapi
