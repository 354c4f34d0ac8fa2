// Byte positions of the MBR sector layout, shared by the MBR sector, the extended boot record and the writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn {
namespace mbr {

constexpr std::size_t kSectorBytes = 512;
constexpr std::size_t kDiskSignatureOffset = 440;
constexpr std::size_t kEntriesOffset = 446;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kEntryCount = 4;
constexpr std::size_t kBootSignatureOffset = 510;
// 0x55 at byte 510, 0xAA at byte 511.
constexpr std::uint16_t kBootSignature = 0xAA55;

// Offsets within one 16-byte partition entry.
constexpr std::size_t kEntryStatus = 0;
constexpr std::size_t kEntryFirstCHS = 1;
constexpr std::size_t kEntryType = 4;
constexpr std::size_t kEntryLastCHS = 5;
constexpr std::size_t kEntryFirstLBA = 8;
constexpr std::size_t kEntrySectorCount = 12;

constexpr std::uint8_t kActiveStatus = 0x80;
constexpr std::uint8_t kProtectiveType = 0xEE;

inline const unsigned char* entryAt(const unsigned char* sector, std::size_t slot) {
  return sector + kEntriesOffset + kEntryBytes * slot;
}

// The boot indicator of an entry is 0x00 or 0x80; a volume boot sector's code or message text there mostly is not,
// and no partitioning tool writes anything else.
inline bool hasInvalidStatusByte(const unsigned char* sector) {
  for (std::size_t slot = 0; slot < kEntryCount; ++slot) {
    unsigned char status = entryAt(sector, slot)[kEntryStatus];
    if (status != 0 && status != kActiveStatus) {
      return true;
    }
  }
  return false;
}

}  // namespace mbr
}  // namespace quarn
