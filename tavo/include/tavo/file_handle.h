// CWindowsFileHandle: a device or file opened with the meaning of CreateFileW's arguments.
#pragma once

#include <tavo/export.h>
#include <tavo/string.h>

#include <cstdint>

namespace tavo {

class TAVO_API CWindowsFileHandle {
 public:
  // Opens path; throws the system's error (props "func", "action", "path") when it cannot.
  CWindowsFileHandle(const String& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                     std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes);
  CWindowsFileHandle(CWindowsFileHandle&& other) noexcept;
  CWindowsFileHandle& operator=(CWindowsFileHandle&& other) noexcept;
  CWindowsFileHandle(const CWindowsFileHandle&) = delete;
  CWindowsFileHandle& operator=(const CWindowsFileHandle&) = delete;
  // Closes the handle.
  ~CWindowsFileHandle();

  // The HANDLE, valid while this object lives.
  void* getHandle() const noexcept;
  const String& getPath() const noexcept;

 private:
  void close() noexcept;

  void* handle;
  String path;
};

}  // namespace tavo
