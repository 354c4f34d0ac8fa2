// Byte positions of the MBR sector layout, shared by the MBR sector, the extended boot record, the writer and the
// host's drive layout; an extended boot record has the same layout.
#pragma once

#include <disk_layout/little_endian.h>

#include <cstddef>
#include <cstdint>

namespace disk_layout {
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
// The type of the one entry of a GPT disk's protective MBR.
constexpr std::uint8_t kProtectiveType = 0xEE;
// The extended partition types, whose first sector is an extended boot record: which of them a reader walks is
// that reader's rule (the library's model knows the first two, the Linux kernel all three).
constexpr std::uint8_t kExtendedCHSType = 0x05;
constexpr std::uint8_t kExtendedLBAType = 0x0F;
constexpr std::uint8_t kLinuxExtendedType = 0x85;
// Any of the three extended types, as Linux and the partitioning tools walk them.
inline bool isExtendedType(std::uint8_t type) {
  return type == kExtendedCHSType || type == kExtendedLBAType || type == kLinuxExtendedType;
}

inline const unsigned char* entryAt(const unsigned char* sector, std::size_t slot) {
  return sector + kEntriesOffset + kEntryBytes * slot;
}

inline bool isCHSAllZero(const unsigned char* chs) {
  return chs[0] == 0 && chs[1] == 0 && chs[2] == 0;
}

// The library's MBR parser counts an entry when it has a type, a length and both CHS addresses; nothing else
// about it is checked. (The host's drive layout takes every slot with a length, of any type, as the Linux kernel
// does: it shows the system's partitions, this parser the table's entries.)
inline bool isEntryAccepted(const unsigned char* entry) {
  return entry[kEntryType] != 0 && le::load32(entry + kEntrySectorCount) != 0 &&
         !isCHSAllZero(entry + kEntryFirstCHS) && !isCHSAllZero(entry + kEntryLastCHS);
}

// Linux's test of a protective MBR, the one the system asks before it reads a GPT: the boot signature and an entry
// of the protective type that starts at block 1, the primary GPT header's. Neither the entry's length nor its CHS
// addresses count, and other entries may stand beside it (a hybrid MBR).
inline bool isProtectiveForLinux(const unsigned char* sector) {
  if (le::load16(sector + kBootSignatureOffset) != kBootSignature) {
    return false;
  }
  for (std::size_t slot = 0; slot < kEntryCount; ++slot) {
    const unsigned char* entry = entryAt(sector, slot);
    if (entry[kEntryType] == kProtectiveType && le::load32(entry + kEntryFirstLBA) == 1) {
      return true;
    }
  }
  return false;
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
}  // namespace disk_layout
