// GetHostDevicePathW: the host's device path beside a Windows volume or drive name, with the buffer rules of
// GetLogicalDriveStringsW.
#include "call_barrier.h"
#include "device.h"
#include "wide_text.h"

#include <winapi/winapi.h>

#include <algorithm>
#include <string>

namespace {

// A simulated disk is no host device, whatever its name.
WideString hostDevicePathFor(const WideString& name) {
  WideString devicePath = name;
  if (!devicePath.empty() && devicePath.back() == u'\\') {
    devicePath.pop_back();
  }
  if (quarn_winapi::detail::isSimulatedDevice(name) || quarn_winapi::detail::isSimulatedDevice(devicePath)) {
    return WideString();
  }
  return quarn_winapi::detail::utf8ToUtf16(quarn_winapi::detail::hostDevicePathOf(name));
}

DWORD getHostDevicePath(LPCWSTR name, LPWSTR buffer, DWORD bufferLength) {
  if (name == nullptr || (buffer == nullptr && bufferLength != 0)) {
    return quarn_winapi::detail::failWith(DWORD{0}, ERROR_INVALID_PARAMETER);
  }
  WideString path = hostDevicePathFor(name);
  if (path.empty()) {
    if (bufferLength != 0) {
      buffer[0] = u'\0';
    }
    // 0 is also the answer of a failure, which this tells apart.
    SetLastError(ERROR_SUCCESS);
    return 0;
  }
  if (path.size() >= bufferLength) {
    return static_cast<DWORD>(path.size() + 1);
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = u'\0';
  return static_cast<DWORD>(path.size());
}

}  // namespace

namespace quarn_winapi {

DWORD GetHostDevicePathW(LPCWSTR name, LPWSTR buffer, DWORD bufferLength) {
  return detail::callWithoutThrowing(DWORD{0}, [&] { return getHostDevicePath(name, buffer, bufferLength); });
}

}  // namespace quarn_winapi
