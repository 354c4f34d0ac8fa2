// The probe's view of superblock bytes: fields through the shared little- and big-endian helpers, magic strings
// compared in place, and the power-of-two ranges that sizes keep to.
#pragma once

#include <disk_layout/big_endian.h>
#include <disk_layout/little_endian.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn {

namespace be = disk_layout::be;
namespace le = disk_layout::le;

// Whether the bytes at p begin with the magic text, its terminating NUL not included.
template <std::size_t N>
bool hasMagic(const unsigned char* p, const char (&magic)[N]) {
  return std::memcmp(p, magic, N - 1) == 0;
}

inline bool isPowerOfTwoBetween(std::uint64_t value, std::uint64_t least, std::uint64_t most) {
  return value >= least && value <= most && (value & (value - 1)) == 0;
}

}  // namespace quarn
