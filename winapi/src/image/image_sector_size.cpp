// The image file's sector size by the rule the library's readers of image streams follow, over its sectors.
#include "image/image_sector_size.h"

#include <disk_layout/crc32.h>
#include <disk_layout/image_sector_size.h>

#include <cstddef>
#include <cstdint>

namespace quarn_winapi {
namespace image {
namespace {

// The image's whole sectors as the rule reads them: in 512-byte pieces at 512-byte offsets, which a source of
// 512-byte sectors reads whole.
class SectorBytes {
 public:
  explicit SectorBytes(const SectorSource& source) : sectors(source) {}

  std::uint64_t size() const { return sectors.getSectorCount() * sectors.getSectorSize(); }

  bool read(std::uint64_t offset, unsigned char* bytes, std::size_t count) const {
    return sectors.read(offset / sectors.getSectorSize(), count / sectors.getSectorSize(), bytes);
  }

 private:
  const SectorSource& sectors;
};

}  // namespace

DWORD findImageSectorSize(const SectorSource& sectors) {
  SectorBytes bytes(sectors);
  return disk_layout::image::findImageSectorSize(bytes, disk_layout::crc32Update);
}

}  // namespace image
}  // namespace quarn_winapi
