// The errors of a failing or unreasonable system call.
#include "call_errors.h"

namespace tavo {
namespace detail {

CProps callProps(const char* func, const char* action, const String& path) {
  return CProps().add("func", func).add("action", action).add("path", path);
}

void throwLastSysError(const char* func, const char* action, const String& path) {
  throwSysError(getLastSysError(), callProps(func, action, path));
}

void throwBadAnswer(const String& message, const char* func, const char* action, const String& path) {
  throw CError(message, String(), -1, callProps(func, action, path));
}

}  // namespace detail
}  // namespace tavo
