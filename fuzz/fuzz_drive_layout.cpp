// Fuzz target: the host's drive layout by the kernel's partition rules, over a disk image in memory
// (fuzz::takeDiskImage); blocks past the image's end, up to the declared length, read as zeros.
#include "fuzz_input.h"

#include "image/drive_layout.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

class ImageSectors : public quarn_winapi::image::SectorSource {
 public:
  explicit ImageSectors(const fuzz::DiskImage& disk)
      : image(disk.image),
        sectorSize(disk.blockSize),
        // A disk's byte size fits 64 bits, as every host's does.
        sectorCount(std::min(disk.diskLength, std::numeric_limits<std::uint64_t>::max() / disk.blockSize)) {}

  DWORD getSectorSize() const override { return static_cast<DWORD>(sectorSize); }
  std::uint64_t getSectorCount() const override { return sectorCount; }
  bool read(std::uint64_t lba, std::uint64_t count, unsigned char* out) const override {
    if (!holds(lba, count)) {
      return false;
    }
    std::uint64_t bytes = count * sectorSize;
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    std::uint64_t offset = lba * sectorSize;
    if (offset < image.getUsed()) {
      std::memcpy(out, image.getData() + offset, static_cast<std::size_t>(std::min(bytes, image.getUsed() - offset)));
    }
    return true;
  }

 private:
  const tavo::TBuffer<unsigned char>& image;
  std::uint64_t sectorSize;
  std::uint64_t sectorCount;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  fuzz::DiskImage disk = fuzz::takeDiskImage(input);
  quarn_winapi::image::DriveLayout layout = quarn_winapi::image::parseDriveLayout(ImageSectors(disk));
  std::vector<unsigned char> answer(48 + 144 * layout.entries.size());
  DWORD bytesReturned = 0;
  (void)quarn_winapi::image::fillDriveLayoutEx(layout, answer.data(), static_cast<DWORD>(answer.size()),
                                                bytesReturned);
  return 0;
}
