// The MD5 digest (RFC 1321), which name-based UUIDs of version 3 are made from.
#pragma once

#include <array>
#include <cstddef>

namespace quarn {

std::array<unsigned char, 16> md5Digest(const unsigned char* bytes, std::size_t count);

}  // namespace quarn
