// The host device paths behind volume names and physical drive paths.
#include "device.h"
#include "linux/block_devices.h"
#include "linux/drive_names.h"
#include "linux/volume_names.h"
#include "wide_text.h"

namespace quarn_winapi {
namespace detail {

// Tries the name as a volume name, then as a physical drive path; a name that is neither, or whose
// lookup fails, gives an empty string.
std::string hostDevicePathOf(const WideString& name) {
  std::string devicePath;
  dev_t device = 0;
  bool hasTrailingBackslash = false;
  // The trailing backslash is deliberately not checked: with or without it the volume's device is
  // given, unlike in resolvePath, which opens only the form without it as a device.
  if (host::parseVolumeName(name, device, hasTrailingBackslash)) {
    return host::blockDevicePath(device, devicePath) == ERROR_SUCCESS ? devicePath : std::string();
  }
  std::string utf8Name;
  std::uint32_t driveNumber = 0;
  if (utf16ToUtf8(name, utf8Name) && host::parsePhysicalDrivePath(utf8Name, driveNumber)) {
    return host::wholeDiskPath(host::deviceOfPhysicalDrive(driveNumber), devicePath) == ERROR_SUCCESS
               ? devicePath
               : std::string();
  }
  return std::string();
}

}  // namespace detail
}  // namespace quarn_winapi
