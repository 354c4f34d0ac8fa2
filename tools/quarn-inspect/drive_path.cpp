// The drive path of a disk from the system's device number of the disk it opens.
#include "drive_path.h"

#include <tavo/errors.h>
#include <tavo/file_handle.h>

#include <winapi/winapi.h>

namespace quarn_inspect {
namespace {

constexpr char kDrivePathPrefix[] = "\\\\.\\PhysicalDrive";
constexpr std::size_t kDrivePathPrefixBytes = sizeof kDrivePathPrefix - 1;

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
  return tavo::String(kDrivePathPrefix) + tavo::String::fromUInt64(number.DeviceNumber);
}

std::string shownDrivePath(const tavo::String& path) {
  std::string text = path.toUTF8();
  return isDrivePath(path) ? kDrivePathPrefix + text.substr(kDrivePathPrefixBytes) : text;
}

}  // namespace quarn_inspect
