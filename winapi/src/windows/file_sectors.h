// Whole sectors of a disk image on Windows, read through a handle of their own.
#pragma once

#include "image/sector_source.h"

#include <winapi/winapi.h>

#include <cstdint>

namespace quarn_winapi {
namespace host {

// A buffered handle on the file, opened anew so that the alignment rules of an unbuffered handle do not bind the
// reads; it shares the file with every other opener.
class FileSectors : public image::SectorSource {
 public:
  FileSectors(const WideString& path, DWORD bytesPerSector, std::uint64_t fileBytes);
  ~FileSectors() override;
  FileSectors(const FileSectors&) = delete;
  FileSectors& operator=(const FileSectors&) = delete;

  // ERROR_SUCCESS, or why the file could not be opened again.
  DWORD getOpenError() const { return openError; }
  DWORD getSectorSize() const override { return sectorSize; }
  std::uint64_t getSectorCount() const override { return sectorCount; }
  bool read(std::uint64_t lba, std::uint64_t count, unsigned char* out) const override;

 private:
  HANDLE handle;
  DWORD openError;
  DWORD sectorSize;
  std::uint64_t sectorCount;
};

}  // namespace host
}  // namespace quarn_winapi
