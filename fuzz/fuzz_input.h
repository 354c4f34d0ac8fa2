// Helpers shared by the fuzz targets: the input as a buffer, numbers taken from its first bytes, and a disk image.
#pragma once

#include <tavo/buffer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace fuzz {

// Consumes the input from the front: fixed-size numbers first, the rest as bytes.
class Input {
 public:
  Input(const std::uint8_t* bytes, std::size_t byteCount) : data(bytes), size(byteCount) {}

  std::uint8_t takeByte() {
    if (size == 0) {
      return 0;
    }
    std::uint8_t value = data[0];
    ++data;
    --size;
    return value;
  }
  std::uint64_t takeUInt64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value |= static_cast<std::uint64_t>(takeByte()) << (8 * i);
    }
    return value;
  }
  // The remaining bytes, at least minimum of them (zero-padded).
  tavo::TBuffer<unsigned char> rest(std::size_t minimum = 0) const {
    tavo::TBuffer<unsigned char> buffer(size > minimum ? size : minimum, -1);
    if (size != 0) {
      std::memcpy(buffer.getData(), data, size);
    }
    return buffer;
  }
  std::size_t remaining() const { return size; }

 private:
  const std::uint8_t* data;
  std::size_t size;
};

// A disk over an image from the input: the first byte picks the block size (bit 0: 4096, else 512) and whether the
// disk is as long as the image or longer (bit 1: its last blocks, where a backup GPT lies, then read as zeros);
// the next eight give that length; the rest is the image.
struct DiskImage {
  tavo::TBuffer<unsigned char> image;
  std::uint64_t blockSize;
  std::uint64_t diskLength;
};

inline DiskImage takeDiskImage(Input& input) {
  std::uint8_t mode = input.takeByte();
  std::uint64_t declaredLength = input.takeUInt64();
  std::uint64_t blockSize = (mode & 1) != 0 ? 4096 : 512;
  tavo::TBuffer<unsigned char> image = input.rest();
  std::uint64_t imageBlocks = image.getUsed() / blockSize;
  return DiskImage{std::move(image), blockSize, (mode & 2) != 0 ? declaredLength : imageBlocks};
}

}  // namespace fuzz
