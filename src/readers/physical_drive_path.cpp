// The physical drive path of a disk: from its number, or from the system's device number of an open handle or stream.
#include "readers/physical_drive_path.h"

#include <quarn/readers.h>
#include <quarn/stream_geometry.h>

#include <tavo/disk_stream.h>

#include <winapi/winapi.h>

namespace quarn {

tavo::String physicalDrivePathOf(std::uint64_t driveNumber) {
  return "\\\\.\\PhysicalDrive" + tavo::String::fromUInt64(driveNumber);
}

// A partition has a number of its own and a file has none: neither is a whole disk.
tavo::String getPhysicalDrivePath(void* handle) {
  STORAGE_DEVICE_NUMBER number{};
  DWORD bytesReturned = 0;
  if (DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &bytesReturned,
                      nullptr) &&
      bytesReturned >= sizeof number && number.DeviceType == FILE_DEVICE_DISK && number.PartitionNumber == 0) {
    return physicalDrivePathOf(number.DeviceNumber);
  }
  return tavo::String();
}

tavo::String drivePathOfStream(const tavo::CDiskStream& stream) {
  return getPhysicalDrivePath(stream.getHandle());
}

}  // namespace quarn
