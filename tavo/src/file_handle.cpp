// CWindowsFileHandle: CreateFileW on construction, CloseHandle on destruction.
#include <tavo/errors.h>
#include <tavo/file_handle.h>

#include <winapi/winapi.h>

#include <string>
#include <utility>

namespace tavo {

// Owns one system handle together with the path it was opened by. A failed open throws, so a
// constructed object starts with an open handle; a moved-from one holds null. Destruction and move
// assignment release through close, which skips null and resets the handle, so none is closed
// twice.
CWindowsFileHandle::CWindowsFileHandle(const String& filePath, std::uint32_t desiredAccess, std::uint32_t shareMode,
                                       std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes)
    : handle(nullptr), path(filePath) {
  WideString widePath = toWideString(path.toUTF16());
  HANDLE opened = CreateFileW(widePath.c_str(), desiredAccess, shareMode, nullptr, creationDisposition,
                              flagsAndAttributes, nullptr);
  // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null, so it is checked before the
  // member is set.
  if (opened == INVALID_HANDLE_VALUE) {
    throwSysError(getLastSysError(), CProps()
                                         .add("func", "CreateFileW")
                                         .add("action", "CWindowsFileHandle::CWindowsFileHandle")
                                         .add("path", path));
  }
  handle = opened;
}

CWindowsFileHandle::CWindowsFileHandle(CWindowsFileHandle&& other) noexcept
    : handle(other.handle), path(std::move(other.path)) {
  other.handle = nullptr;
}

CWindowsFileHandle& CWindowsFileHandle::operator=(CWindowsFileHandle&& other) noexcept {
  // Without this test, assigning an object to itself would close its handle and lose it.
  if (this != &other) {
    close();
    handle = other.handle;
    path = std::move(other.path);
    other.handle = nullptr;
  }
  return *this;
}

CWindowsFileHandle::~CWindowsFileHandle() { close(); }

void* CWindowsFileHandle::getHandle() const noexcept { return handle; }

const String& CWindowsFileHandle::getPath() const noexcept { return path; }

void CWindowsFileHandle::close() noexcept {
  if (handle != nullptr) {
    CloseHandle(handle);
    handle = nullptr;
  }
}

}  // namespace tavo
