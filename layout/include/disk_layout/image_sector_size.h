// The sector size a disk image was written with, from where its GPT headers lie: one rule for the library's
// readers of image streams and for the host's geometry of an image file.
#pragma once

#include <disk_layout/gpt_layout.h>
#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace disk_layout {
namespace image {

constexpr std::uint32_t kSmallSectorBytes = 512;
constexpr std::uint32_t kLargeSectorBytes = 4096;

// ImageBytes gives the image's size and reads it:
//   std::uint64_t size() const;
//   bool read(std::uint64_t offset, unsigned char* bytes, std::size_t count);
// where offset and count are multiples of 512 and the bytes lie within size(). A read that fails returns false:
// the rule counts those bytes as holding no header, and the source may keep the failure for its caller.
// Crc32 is a std::uint32_t(std::uint32_t crc, const unsigned char*, std::size_t) that continues crc over more
// bytes, as zlib's crc32 does.
template <typename ImageBytes, typename Crc32>
class SectorSizeRule {
 public:
  SectorSizeRule(ImageBytes& imageBytes, Crc32 crc) : image(imageBytes), crc32(crc) {}

  // 512 or 4096. A header at 4096 alone does not make a GPT disk of 4096-byte blocks: a disk repartitioned as an
  // MBR keeps the header of its former GPT there. Only a protective entry in block 0 says the table is a GPT.
  std::uint32_t find() {
    if (signatureAt(kSmallSectorBytes) || !protectiveEntryInBlock0()) {
      return kSmallSectorBytes;
    }
    if (signatureAt(kLargeSectorBytes)) {
      return kLargeSectorBytes;
    }
    // Both primary headers gone: the alternate header's own LBA tells the block size, which its CRC does not.
    if (alternateHeaderIn(kSmallSectorBytes)) {
      return kSmallSectorBytes;
    }
    return alternateHeaderIn(kLargeSectorBytes) ? kLargeSectorBytes : kSmallSectorBytes;
  }

 private:
  // Whether the GPT header signature stands at offset; an image that ends before the sector there does not hold
  // one (a header needs more than its signature).
  bool signatureAt(std::uint64_t offset) {
    std::uint64_t bytes = image.size();
    if (bytes < offset || bytes - offset < kSmallSectorBytes) {
      return false;
    }
    return image.read(offset, sector.data(), kSmallSectorBytes) &&
           le::load64(sector.data()) == gpt::kHeaderSignature;
  }

  // Whether block 0 is a protective MBR as Linux tests it, so that an image reads at the sector size a disk of
  // its blocks shows on a loop device.
  bool protectiveEntryInBlock0() {
    return image.size() >= kSmallSectorBytes && image.read(0, sector.data(), kSmallSectorBytes) &&
           mbr::isProtectiveForLinux(sector.data());
  }

  // Whether the image's last block of sectorBytes holds a header whose signature and CRC hold and whose own LBA is
  // that block; the CRC covers no more than the block.
  bool alternateHeaderIn(std::uint32_t sectorBytes) {
    std::uint64_t blockCount = image.size() / sectorBytes;
    if (blockCount < 2) {
      return false;
    }
    std::uint64_t lastBlock = blockCount - 1;
    const unsigned char* header = sector.data();
    if (!image.read(lastBlock * sectorBytes, sector.data(), sectorBytes) ||
        le::load64(header) != gpt::kHeaderSignature || le::load64(header + gpt::kCurrentLBAOffset) != lastBlock) {
      return false;
    }
    std::uint32_t headerBytes = le::load32(header + gpt::kHeaderSizeOffset);
    return headerBytes <= sectorBytes &&
           gpt::headerCRC(header, headerBytes, crc32) == le::load32(header + gpt::kHeaderCRCOffset);
  }

  ImageBytes& image;
  Crc32 crc32;
  // Looked at only after a read that filled it, so it needs no zeros first.
  std::array<unsigned char, kLargeSectorBytes> sector;
};

// The sector size of the image that image reads (see SectorSizeRule).
template <typename ImageBytes, typename Crc32>
std::uint32_t findImageSectorSize(ImageBytes& image, Crc32 crc32) {
  return SectorSizeRule<ImageBytes, Crc32>(image, crc32).find();
}

}  // namespace image
}  // namespace disk_layout
