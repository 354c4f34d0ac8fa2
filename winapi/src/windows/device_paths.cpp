// Device-namespace paths on Windows.
#include "windows/device_paths.h"

#include "wide_text.h"

namespace quarn_winapi {
namespace host {
namespace {

bool isSeparator(WideString::value_type unit) { return unit == u'\\' || unit == u'/'; }

// "\\.\" or "\\?\", with either separator: what the system takes as the start of a device-namespace name.
bool startsInDeviceNamespace(const WideString& path) {
  return path.size() > 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == u'.' || path[2] == u'?') &&
         isSeparator(path[3]);
}

bool namesObjectManagerRoot(const WideString& path) {
  const WideString root = WINAPI_TEXT("globalroot");
  return path.size() > 4 + root.size() && detail::asciiLower(path.substr(4, root.size())) == root &&
         isSeparator(path[4 + root.size()]);
}

}  // namespace

bool isDeviceNamespacePath(const WideString& path) {
  if (!startsInDeviceNamespace(path)) {
    return false;
  }
  if (namesObjectManagerRoot(path)) {
    return true;
  }
  return path.find_first_of(WINAPI_TEXT("\\/"), 4) == WideString::npos;
}

}  // namespace host
}  // namespace quarn_winapi
