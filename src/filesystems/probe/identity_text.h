// Labels and identifiers of file systems as the field's tools print them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarn {

// 16 bytes in their stored order as "8-4-4-4-12" lower-case hexadecimal; empty when all are zero.
std::string uuidText(const unsigned char* bytes);
// A 32-bit volume ID as "XXXX-XXXX"; empty when it is 0.
std::string volumeIDText(std::uint32_t volumeID);
// A 64-bit serial number as 16 upper-case hexadecimal digits; empty when it is 0.
std::string serialNumberText(std::uint64_t serial);
// A label of byteCount bytes of UTF-8 or ASCII: up to its first NUL, trailing spaces removed.
std::string byteLabelText(const unsigned char* bytes, std::size_t byteCount);
// A label of unitCount UTF-16 units, little-endian or big-endian: up to its first NUL, trailing spaces removed.
std::string utf16LabelText(const unsigned char* bytes, std::size_t unitCount, bool bigEndian);

}  // namespace quarn
