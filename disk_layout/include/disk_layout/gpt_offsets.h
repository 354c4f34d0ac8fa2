// Byte positions of the GPT header and of one entry of the GPT entry array, and the decoding of an entry's
// fields, shared by the library's GPT classes and the host's drive layout.
#pragma once

#include <disk_layout/little_endian.h>

#include <cstddef>
#include <cstdint>

namespace disk_layout {
namespace gpt {

constexpr std::uint64_t kHeaderSignature = 0x5452415020494645ull;  // "EFI PART"
// The header's fields, as offsets from its first byte; 92 bytes in all.
constexpr std::size_t kHeaderSignatureOffset = 0;
constexpr std::size_t kRevisionOffset = 8;
constexpr std::size_t kHeaderSizeOffset = 12;
constexpr std::size_t kHeaderCRCOffset = 16;
constexpr std::size_t kReservedOffset = 20;
constexpr std::size_t kCurrentLBAOffset = 24;
constexpr std::size_t kOtherLBAOffset = 32;
constexpr std::size_t kFirstUsableLBAOffset = 40;
constexpr std::size_t kLastUsableLBAOffset = 48;
constexpr std::size_t kDiskGUIDOffset = 56;
constexpr std::size_t kEntryArrayLBAOffset = 72;
constexpr std::size_t kEntryCountOffset = 80;
constexpr std::size_t kEntrySizeOffset = 84;
constexpr std::size_t kEntryArrayCRCOffset = 88;
constexpr std::uint32_t kHeaderBytes = 92;

// One entry's fields, as offsets from its first byte; 128 bytes in all.
constexpr std::size_t kEntryTypeGUIDOffset = 0;
constexpr std::size_t kEntryUniqueGUIDOffset = 16;
constexpr std::size_t kEntryFirstLBAOffset = 32;
constexpr std::size_t kEntryLastLBAOffset = 40;  // inclusive
constexpr std::size_t kEntryAttributesOffset = 48;
constexpr std::size_t kEntryNameOffset = 56;  // UTF-16LE, NUL-padded
constexpr std::size_t kEntryBytes = 128;
constexpr std::size_t kGUIDBytes = 16;
constexpr std::size_t kNameCodeUnits = 36;
// Room the UEFI layout reserves for an entry array, whatever the header declares.
constexpr std::uint64_t kReservedEntryArrayBytes = 16384;

// The header CRC over its first headerBytes bytes, with the CRC field counted as zero: the bytes before it, four
// zero bytes, and the bytes after it. crc32 continues a CRC over more bytes, as zlib's crc32 does.
template <typename Crc32>
std::uint32_t headerCRC(const unsigned char* header, std::size_t headerBytes, Crc32 crc32) {
  static const unsigned char zeroCRC[4] = {};
  constexpr std::size_t crcEnd = kHeaderCRCOffset + sizeof zeroCRC;
  std::uint32_t crc = crc32(0, header, headerBytes < kHeaderCRCOffset ? headerBytes : kHeaderCRCOffset);
  if (headerBytes > kHeaderCRCOffset) {
    crc = crc32(crc, zeroCRC, (headerBytes < crcEnd ? headerBytes : crcEnd) - kHeaderCRCOffset);
  }
  if (headerBytes > crcEnd) {
    crc = crc32(crc, header + crcEnd, headerBytes - crcEnd);
  }
  return crc;
}

inline std::uint64_t entryFirstLBA(const unsigned char* entry) {
  return le::load64(entry + kEntryFirstLBAOffset);
}
inline std::uint64_t entryLastLBA(const unsigned char* entry) {
  return le::load64(entry + kEntryLastLBAOffset);
}
inline std::uint64_t entryAttributeFlags(const unsigned char* entry) {
  return le::load64(entry + kEntryAttributesOffset);
}
inline bool isGUIDZero(const unsigned char* guid) {
  for (std::size_t i = 0; i < kGUIDBytes; ++i) {
    if (guid[i] != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace gpt
}  // namespace disk_layout
