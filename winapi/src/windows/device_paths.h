// Which paths name a device rather than a file, on Windows.
#pragma once

#include <winapi/winapi.h>

namespace quarn_winapi {
namespace host {

// "\\.\PhysicalDrive0", "\\.\C:" and "\\?\Volume{...}": a name in the device namespace, with no path under it,
// its separators either slash ("//./PhysicalDrive0"); and any path under "\\?\GLOBALROOT\", the object
// manager's own names ("\\?\GLOBALROOT\Device\Harddisk0\Partition1"). Every other path is a file, "\\?\C:\disk.img"
// among them, for which the disk control codes are answered from its own bytes, as Windows refuses them on a file.
bool isDeviceNamespacePath(const WideString& path);

}  // namespace host
}  // namespace quarn_winapi
