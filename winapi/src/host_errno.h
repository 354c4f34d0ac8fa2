// The host errno behind a Win32 code: the backend notes the pair where it turns an errno into a code, and the
// thread's last error keeps the errno beside the code when that code is the next one set (GetLastHostErrno).
#pragma once

#include <winapi/winapi.h>

namespace quarn_winapi {
namespace detail {

// Notes that code stands for the host's errnoValue on this thread, and gives code.
DWORD noteHostErrno(DWORD code, int errnoValue);

}  // namespace detail
}  // namespace quarn_winapi
