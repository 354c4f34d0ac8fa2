// The one input of the image answers: whole sectors of a disk, which each host backend reads over its own handle.
#pragma once

#include <winapi/winapi.h>

#include <cstdint>

namespace quarn_winapi {
namespace image {

class SectorSource {
 public:
  virtual ~SectorSource() = default;
  // The logical sector size in bytes: every read is of whole sectors of this size.
  virtual DWORD getSectorSize() const = 0;
  virtual std::uint64_t getSectorCount() const = 0;
  // count sectors from lba into out (count * the sector size bytes); false when any of them lies past the disk's
  // end or cannot be read whole.
  virtual bool read(std::uint64_t lba, std::uint64_t count, unsigned char* out) const = 0;

  // Whether count sectors from lba lie within the disk, asked without overflow before a read.
  bool holds(std::uint64_t lba, std::uint64_t count) const {
    return lba < getSectorCount() && count <= getSectorCount() - lba;
  }
};

}  // namespace image
}  // namespace quarn_winapi
