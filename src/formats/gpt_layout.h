// Sizes and values of the GPT layout, and the decoding of one entry's bytes shared by the entry class and the
// table loading.
#pragma once

#include "formats/little_endian.h"

#include <quarn/gpt.h>

#include <tavo/string.h>

#include <cstddef>
#include <cstdint>

namespace quarn {
namespace gpt {

constexpr std::uint64_t kHeaderSignature = 0x5452415020494645ull;  // "EFI PART"
constexpr std::uint32_t kHeaderBytes = 92;
constexpr std::size_t kEntryBytes = 128;
constexpr std::size_t kGUIDBytes = 16;
constexpr std::size_t kNameCodeUnits = 36;
// Room the UEFI layout reserves for an entry array, whatever the header declares.
constexpr std::uint64_t kReservedEntryArrayBytes = 16384;

using EntryRaw = CGPTPartitionTableEntry::Raw;

// Throws the error of CGPTPartitionTableEntry::load for entries too small to hold the 128-byte layout.
void checkEntrySizeNotTooSmall(int entrySize);

inline std::uint64_t entryFirstLBA(const unsigned char* entry) {
  return le::load64(entry + offsetof(EntryRaw, firstLBA));
}
inline std::uint64_t entryLastLBA(const unsigned char* entry) {
  return le::load64(entry + offsetof(EntryRaw, lastLBA));
}
inline std::uint64_t entryAttributeFlags(const unsigned char* entry) {
  return le::load64(entry + offsetof(EntryRaw, attributeFlags));
}
inline bool isGUIDZero(const unsigned char* guid) {
  for (std::size_t i = 0; i < kGUIDBytes; ++i) {
    if (guid[i] != 0) {
      return false;
    }
  }
  return true;
}
// An entry describes a partition only with a first block and both GUIDs.
inline bool isEntryUsed(const unsigned char* entry) {
  return entryFirstLBA(entry) != 0 && !isGUIDZero(entry + offsetof(EntryRaw, partitionID)) &&
         !isGUIDZero(entry + offsetof(EntryRaw, partitionType));
}
// The name of the entry up to its first NUL, control characters and surrogate code units shown as "?".
tavo::String decodeEntryName(const unsigned char* entry);

}  // namespace gpt
}  // namespace quarn
