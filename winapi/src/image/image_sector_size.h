// The sector size an image file's geometry and layout report, found from the file's own sectors.
#pragma once

#include "image/sector_source.h"

#include <disk_layout/image_sector_size.h>
#include <winapi/winapi.h>

#include <array>
#include <cstddef>
#include <mutex>

namespace quarn_winapi {
namespace image {

// The sectors the rule reads in.
constexpr DWORD kImageSectorBytes = 512;

// The rule looks at block 0 and at the sectors at 512 and 4096: the head of the image up to the end of that last
// sector holds them all.
constexpr std::size_t kImageHeadBytes = disk_layout::image::kLargeSectorBytes + disk_layout::image::kSmallSectorBytes;

// The image's head as the rule read it, in one read: its first size bytes, whole sectors up to kImageHeadBytes;
// size is 0 when that read failed.
struct ImageHead {
  std::array<unsigned char, kImageHeadBytes> bytes;
  std::size_t size = 0;
};

// The sector size of the image whose whole 512-byte sectors sectors reads: 4096 where its GPT lies in 4096-byte
// blocks, else 512. A sector that cannot be read counts as holding no header; the reads that follow report it.
// head receives the image's head, which the caller may keep.
DWORD findImageSectorSize(const SectorSource& sectors, ImageHead& head);

// One open image file's sector size, found on the first question and kept while the handle is open; the control
// calls that ask may come from several threads at once.
class ImageSectorSize {
 public:
  // find(DWORD& sectorSize) finds it, returning ERROR_SUCCESS or why the file's sectors could not be read (then
  // the next question asks again).
  template <typename Find>
  DWORD get(Find find, DWORD& sectorSize) {
    std::lock_guard<std::mutex> lock(mutex);
    if (found == 0) {
      DWORD error = find(found);
      if (error != ERROR_SUCCESS) {
        found = 0;
        return error;
      }
    }
    sectorSize = found;
    return ERROR_SUCCESS;
  }

 private:
  std::mutex mutex;
  // 0 until found.
  DWORD found = 0;
};

}  // namespace image
}  // namespace quarn_winapi
