// The Win32 error code that stands for a host errno value.
#pragma once

#include <winapi/winapi.h>

namespace quarn_winapi {
namespace host {

// Notes the errno beside the code, so that the last error the code becomes still tells the host's errno.
DWORD win32ErrorFromErrno(int errnoValue);

}  // namespace host
}  // namespace quarn_winapi
