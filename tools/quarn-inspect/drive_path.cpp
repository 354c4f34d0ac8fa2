// The drive path of a disk from the system's device number of the disk it opens.
#include "drive_path.h"

#include <tavo/errors.h>
#include <tavo/file_handle.h>

#include <winapi/winapi.h>

namespace quarn_inspect {
namespace {

bool isDrivePath(const tavo::String& path) {
  return path.lower().toUTF8().rfind("\\\\.\\physicaldrive", 0) == 0;
}

}  // namespace

tavo::String drivePathOf(const tavo::String& path) {
  if (isDrivePath(path)) {
    return path;
  }
  tavo::CWindowsFileHandle device(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, 0);
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = 0;
  BOOL answered = DeviceIoControl(device.getHandle(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                  sizeof number, &returned, nullptr);
  // A partition has a number of its own and a file none: neither is a whole disk.
  if (!answered || returned < sizeof number || number.DeviceType != FILE_DEVICE_DISK ||
      number.PartitionNumber != 0) {
    return path;
  }
  return tavo::String("\\\\.\\PhysicalDrive") + tavo::String::fromUInt64(number.DeviceNumber);
}

}  // namespace quarn_inspect
