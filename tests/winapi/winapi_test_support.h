// Small helpers of the winapi tests: wide paths, handles that close themselves, and a disk's drive layout.
#pragma once

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace winapi_test {

// Whether the host backend under test is Windows' own, whose answers come from the system.
#if defined(_WIN32)
constexpr bool kWindowsHost = true;
#else
constexpr bool kWindowsHost = false;
#endif

// The UTF-16 form of an ASCII path.
inline WideString wide(const std::string& ascii) { return WideString(ascii.begin(), ascii.end()); }

// A handle closed when the object goes; holds INVALID_HANDLE_VALUE when CreateFileW failed.
class OpenedHandle {
 public:
  OpenedHandle(const WideString& path, DWORD access, DWORD disposition = OPEN_EXISTING, DWORD flags = 0)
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

// What IOCTL_DISK_GET_LENGTH_INFO answers through the handle: its error, and the length where it succeeds.
struct LengthAnswer {
  DWORD error;
  LONGLONG length;
  DWORD bytesReturned;
};

inline LengthAnswer askLength(HANDLE handle, DWORD outSize = sizeof(GET_LENGTH_INFORMATION)) {
  GET_LENGTH_INFORMATION info{};
  info.Length.QuadPart = -1;
  LengthAnswer answer{ERROR_SUCCESS, -1, 0};
  if (!DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, outSize, &answer.bytesReturned,
                       nullptr)) {
    answer.error = GetLastError();
  }
  answer.length = info.Length.QuadPart;
  return answer;
}

// Where SetFilePointerEx(0, FILE_END) puts the handle, or -1 with its error.
inline LONGLONG endOf(HANDLE handle, DWORD& error) {
  LARGE_INTEGER none{};
  LARGE_INTEGER end{};
  error = SetFilePointerEx(handle, none, &end, FILE_END) ? ERROR_SUCCESS : GetLastError();
  return error == ERROR_SUCCESS ? end.QuadPart : -1;
}

constexpr std::size_t kLayoutHeaderBytes = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);

// A drive layout as IOCTL_DISK_GET_DRIVE_LAYOUT_EX answered it.
struct DriveLayout {
  DRIVE_LAYOUT_INFORMATION_EX header{};
  std::vector<PARTITION_INFORMATION_EX> entries;
  DWORD bytesReturned = 0;
};

// The layout of the disk at path, asked into 16 MiB through a handle of that access; fails the test when the call
// fails.
inline DriveLayout driveLayoutOf(const std::string& path, DWORD flags = 0, DWORD access = GENERIC_READ) {
  OpenedHandle disk(wide(path), access, OPEN_EXISTING, flags);
  EXPECT_TRUE(disk.isOpen()) << GetLastError();
  std::vector<unsigned char> buffer(16 << 20);
  DriveLayout layout;
  if (!DeviceIoControl(disk.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &layout.bytesReturned, nullptr)) {
    ADD_FAILURE() << "IOCTL_DISK_GET_DRIVE_LAYOUT_EX failed with " << GetLastError();
    return layout;
  }
  std::memcpy(&layout.header, buffer.data(), kLayoutHeaderBytes);
  layout.entries.resize(layout.header.PartitionCount);
  if (!layout.entries.empty()) {
    std::memcpy(layout.entries.data(), buffer.data() + kLayoutHeaderBytes,
                layout.entries.size() * sizeof(PARTITION_INFORMATION_EX));
  }
  return layout;
}

}  // namespace winapi_test
