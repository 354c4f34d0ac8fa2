// The Win32 error code that stands for a host errno value.
#pragma once

#include <winapi/winapi.h>

namespace quarn_winapi {
namespace host {

DWORD win32ErrorFromErrno(int errnoValue);

}  // namespace host
}  // namespace quarn_winapi
