// FormatMessageW on Windows: the system's own message texts.
#define WINAPI_NAMESPACE_ONLY
#include <winapi/winapi.h>

#include <windows.h>

namespace quarn_winapi {

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     void* arguments) {
  // The leading :: selects the system function; an unqualified call would resolve to this wrapper
  // and recurse.
  DWORD length = ::FormatMessageW(flags, source, messageId, languageId, buffer, size,
                                  static_cast<va_list*>(arguments));
  // Zero means failure, so the system error code is read at once, before another call can
  // overwrite it.
  if (length == 0) {
    SetLastError(::GetLastError());
  }
  return length;
}

}  // namespace quarn_winapi
