// The errors of a failing or unreasonable system call, with the props that say where it arose.
#pragma once

#include <tavo/errors.h>
#include <tavo/string.h>

namespace tavo {
namespace detail {

// "func" = the call, "action" = the member of ours that made it, "path" = what it was made on.
CProps callProps(const char* func, const char* action, const String& path);
// The thread's last system error, with those props.
[[noreturn]] void throwLastSysError(const char* func, const char* action, const String& path);
// A call that succeeded with an answer that cannot be used (a size beyond a bound, a zero divisor).
[[noreturn]] void throwBadAnswer(const String& message, const char* func, const char* action, const String& path);

}  // namespace detail
}  // namespace tavo
