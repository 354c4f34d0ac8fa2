// Small helpers of the winapi tests: wide paths and handles that close themselves.
#pragma once

#include <winapi/winapi.h>

#include <string>

namespace winapi_test {

// The UTF-16 form of an ASCII path.
inline std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A handle closed when the object goes; holds INVALID_HANDLE_VALUE when CreateFileW failed.
class OpenedHandle {
 public:
  OpenedHandle(const std::u16string& path, DWORD access, DWORD disposition = OPEN_EXISTING, DWORD flags = 0)
      : handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, flags, nullptr)) {}
  OpenedHandle(const OpenedHandle&) = delete;
  OpenedHandle& operator=(const OpenedHandle&) = delete;
  ~OpenedHandle() {
    if (isOpen()) {
      CloseHandle(handle);
    }
  }

  bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle; }

 private:
  HANDLE handle;
};

// The handle's position, from SetFilePointerEx(0, FILE_CURRENT).
inline LONGLONG positionOf(HANDLE handle) {
  LARGE_INTEGER none{};
  LARGE_INTEGER position{};
  return SetFilePointerEx(handle, none, &position, FILE_CURRENT) ? position.QuadPart : -1;
}

inline BOOL seekTo(HANDLE handle, LONGLONG offset) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  return SetFilePointerEx(handle, distance, nullptr, FILE_BEGIN);
}

}  // namespace winapi_test
