// The system's random source, through std::random_device.
#include "random_identity.h"

#include <random>

namespace quarn::layout_input {

tavo::CUniqueID randomGUID() {
  std::random_device source;
  std::uint8_t tail[8];
  for (std::uint8_t& byte : tail) {
    byte = static_cast<std::uint8_t>(source());
  }
  // The variant bits 10 in the first byte of the fourth group, the version 4 in the third group's top nibble.
  tail[0] = static_cast<std::uint8_t>((tail[0] & 0x3F) | 0x80);
  std::uint32_t data1 = source();
  std::uint32_t middle = source();
  std::uint16_t data2 = static_cast<std::uint16_t>(middle);
  std::uint16_t data3 = static_cast<std::uint16_t>(((middle >> 16) & 0x0FFF) | 0x4000);
  return tavo::CUniqueID::fromFields(data1, data2, data3, tail);
}

std::uint32_t randomSignature() {
  std::random_device source;
  return source();
}

}  // namespace quarn::layout_input
