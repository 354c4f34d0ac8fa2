// The probe's view of superblock bytes: little-endian fields through the shared helper, the big-endian fields of
// XFS, LUKS, HFS+ and ISO 9660 byte by byte in the same way, and magic strings compared in place.
#pragma once

#include "formats/little_endian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn {
namespace be {

inline std::uint16_t load16(const unsigned char* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t load32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline std::uint64_t load64(const unsigned char* p) {
  return (static_cast<std::uint64_t>(load32(p)) << 32) | load32(p + 4);
}

}  // namespace be

// Whether the bytes at p begin with the magic text, its terminating NUL not included.
template <std::size_t N>
bool hasMagic(const unsigned char* p, const char (&magic)[N]) {
  return std::memcmp(p, magic, N - 1) == 0;
}

inline bool isPowerOfTwoBetween(std::uint64_t value, std::uint64_t least, std::uint64_t most) {
  return value >= least && value <= most && (value & (value - 1)) == 0;
}

}  // namespace quarn
