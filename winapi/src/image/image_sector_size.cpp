// The image file's sector size by the rule the library's readers of image streams follow, over its sectors.
#include "image/image_sector_size.h"

#include <disk_layout/crc32.h>
#include <disk_layout/image_sector_size.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn_winapi {
namespace image {
namespace {

static_assert(kImageHeadBytes % kImageSectorBytes == 0, "the head is whole sectors");

// The image's whole sectors as the rule reads them: in 512-byte pieces at 512-byte offsets, which a source of
// 512-byte sectors reads whole. The head is read once, in one read, and serves every piece within it; a head that
// cannot be read holds no header, as each of its pieces read alone would not.
class SectorBytes {
 public:
  SectorBytes(const SectorSource& source, ImageHead& imageHead) : sectors(source), head(imageHead) {
    std::uint64_t headSectors =
        std::min<std::uint64_t>(kImageHeadBytes / sectors.getSectorSize(), sectors.getSectorCount());
    headBytes = static_cast<std::size_t>(headSectors * sectors.getSectorSize());
    headRead = sectors.read(0, headSectors, head.bytes.data());
    head.size = headRead ? headBytes : 0;
  }

  std::uint64_t size() const { return sectors.getSectorCount() * sectors.getSectorSize(); }

  bool read(std::uint64_t offset, unsigned char* bytes, std::size_t count) const {
    if (offset <= headBytes && count <= headBytes - offset) {
      if (headRead) {
        std::memcpy(bytes, head.bytes.data() + offset, count);
      }
      return headRead;
    }
    return sectors.read(offset / sectors.getSectorSize(), count / sectors.getSectorSize(), bytes);
  }

 private:
  const SectorSource& sectors;
  // Copied from only once the head has been read.
  ImageHead& head;
  std::size_t headBytes = 0;
  bool headRead = false;
};

}  // namespace

DWORD findImageSectorSize(const SectorSource& sectors, ImageHead& head) {
  SectorBytes bytes(sectors, head);
  return disk_layout::image::findImageSectorSize(bytes, disk_layout::crc32Update);
}

}  // namespace image
}  // namespace quarn_winapi
