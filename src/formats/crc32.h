// crc32Update: the CRC-32 of GPT headers and entry arrays, taken in pieces as zlib's crc32 takes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn {

// The CRC-32 (reflected 0x04C11DB7, initial and final value ~0) of the bytes that gave crc followed by count
// more, so that crc32Update(crc32Update(0, a), b) is the CRC of a then b. An empty piece leaves crc as it is.
std::uint32_t crc32Update(std::uint32_t crc, const unsigned char* bytes, std::size_t count);

}  // namespace quarn
