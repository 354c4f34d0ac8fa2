// Little-endian loads and stores of on-disk fields, byte by byte so that no alignment or host order matters.
#pragma once

#include <cstdint>

namespace disk_layout {
namespace le {

inline std::uint16_t load16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t load64(const unsigned char* p) {
  return static_cast<std::uint64_t>(load32(p)) | (static_cast<std::uint64_t>(load32(p + 4)) << 32);
}
inline void store16(unsigned char* p, std::uint16_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}
inline void store32(unsigned char* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}
inline void store64(unsigned char* p, std::uint64_t value) {
  store32(p, static_cast<std::uint32_t>(value));
  store32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace le
}  // namespace disk_layout
