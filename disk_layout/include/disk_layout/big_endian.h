// Big-endian loads of on-disk fields (XFS, LUKS, HFS+ and ISO 9660 store theirs so), byte by byte like the
// little-endian ones, so that no alignment or host order matters.
#pragma once

#include <cstdint>

namespace disk_layout {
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
}  // namespace disk_layout
