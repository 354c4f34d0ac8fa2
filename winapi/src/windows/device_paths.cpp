// Device-namespace paths on Windows.
#include "windows/device_paths.h"

namespace quarn_winapi {
namespace host {

// Matches either four-character prefix exactly, then looks for a separator from index 4 on, so
// \\.\C: passes while \\.\C:\, \\.\C:\dir and the bare prefix fail.
bool isDeviceNamespacePath(const WideString& path) {
  const WideString local = WINAPI_TEXT("\\\\.\\");
  const WideString extended = WINAPI_TEXT("\\\\?\\");
  const std::size_t prefix = local.size();
  if (path.size() <= prefix || (path.compare(0, prefix, local) != 0 && path.compare(0, prefix, extended) != 0)) {
    return false;
  }
  return path.find_first_of(WINAPI_TEXT("\\/"), prefix) == WideString::npos;
}

}  // namespace host
}  // namespace quarn_winapi
