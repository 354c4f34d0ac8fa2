// Sector reads of a disk image with ReadFile at explicit offsets.
#define WINAPI_NAMESPACE_ONLY
#include "windows/file_sectors.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace quarn_winapi {
namespace host {

// Opens a second handle on the path and serves whole sectors from it at explicit offsets, closing
// it on destruction. A failed open is kept in openError, so callers check getOpenError first; read
// then returns false. The handle member is declared before openError, so GetLastError runs right
// after the open. A partial last sector is not counted: 1300 bytes at 512 give 2 sectors.
FileSectors::FileSectors(const WideString& path, DWORD bytesPerSector, std::uint64_t fileBytes)
    : handle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
      openError(handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS),
      sectorSize(bytesPerSector),
      sectorCount(bytesPerSector == 0 ? 0 : fileBytes / bytesPerSector) {}

FileSectors::~FileSectors() {
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
}

bool FileSectors::read(std::uint64_t lba, std::uint64_t count, unsigned char* out) const {
  if (handle == INVALID_HANDLE_VALUE || !holds(lba, count)) {
    return false;
  }
  // Inside the file, so the byte figures stay within its byte size.
  const std::uint64_t bytes = count * sectorSize;
  std::uint64_t done = 0;
  while (done < bytes) {
    const std::uint64_t offset = lba * sectorSize + done;
    ::OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD piece = static_cast<DWORD>(std::min<std::uint64_t>(bytes - done, std::numeric_limits<DWORD>::max()));
    DWORD got = 0;
    // A successful read of zero bytes must end the loop, since done would never advance. On false,
    // out may already be partly filled.
    if (!::ReadFile(handle, out + done, piece, &got, &place) || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

}  // namespace host
}  // namespace quarn_winapi
