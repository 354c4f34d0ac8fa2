// Helpers shared by the fuzz targets: the input as a buffer, and numbers taken from its first bytes.
#pragma once

#include <tavo/buffer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

}  // namespace fuzz
