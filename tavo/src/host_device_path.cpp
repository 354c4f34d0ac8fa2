// getHostDevicePath: the host's device path beside a volume or drive name.
#include <tavo/volumes.h>

#include "call_errors.h"
#include "volume_limits.h"
#include "wide_units.h"

#include <winapi/winapi.h>

namespace tavo {

String getHostDevicePath(const String& name) {
  const char* func = "GetHostDevicePathW";
  const char* action = "tavo::getHostDevicePath";
  detail::CWideArgument wideName(name);
  detail::CWideBuffer path(detail::kHostDevicePathUnits);
  DWORD length = quarn_winapi::GetHostDevicePathW(wideName.get(), path.data(), path.getCapacity());
  if (length == 0 && getLastSysError() != ERROR_SUCCESS) {
    detail::throwLastSysError(func, action, name);
  }
  // A device path the buffer cannot hold is no path the system makes.
  if (length >= path.getCapacity()) {
    detail::throwBadAnswer("The device path of " + name + " needs " + String::fromUInt64(length) +
                               " characters, more than the " + String::fromUInt64(detail::kHostDevicePathUnits) +
                               " accepted",
                           func, action, name);
  }
  return path.getText();
}

}  // namespace tavo
