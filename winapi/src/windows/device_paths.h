// Which paths name a device rather than a file, on Windows.
#pragma once

#include <winapi/winapi.h>

namespace quarn_winapi {
namespace host {

// "\\.\PhysicalDrive0", "\\.\C:" and "\\?\Volume{...}": a name in the device namespace, with no path under it.
// Every other path is a file, for which the disk control codes are answered from its own bytes, as Windows
// refuses them on a file.
bool isDeviceNamespacePath(const WideString& path);

}  // namespace host
}  // namespace quarn_winapi
