// The drive path of a disk, as the library names the whole disk a path opens, and the one spelling it is shown in.
#include "drive_path.h"

#include <quarn/readers.h>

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
  tavo::CWindowsFileHandle device(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, 0);
  tavo::String drivePath = quarn::getPhysicalDrivePath(device.getHandle());
  return drivePath.isEmpty() ? path : drivePath;
}

std::string shownDrivePath(const tavo::String& path) {
  std::string text = path.toUTF8();
  return isDrivePath(path) ? kDrivePathPrefix + text.substr(kDrivePathPrefixBytes) : text;
}

}  // namespace quarn_inspect
