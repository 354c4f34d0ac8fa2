// The library's reading of GPT entries on top of the shared byte layout: which entry is used, and an entry's
// name as text.
#pragma once

#include <quarn/gpt.h>

#include <disk_layout/gpt_offsets.h>

#include <tavo/string.h>

#include <cstddef>

namespace quarn {
namespace gpt {

using namespace disk_layout::gpt;

using EntryRaw = CGPTPartitionTableEntry::Raw;

// Throws the error of CGPTPartitionTableEntry::load for entries too small to hold the 128-byte layout.
void checkEntrySizeNotTooSmall(int entrySize);

// An entry describes a partition only with a first block and both GUIDs.
inline bool isEntryUsed(const unsigned char* entry) {
  return entryFirstLBA(entry) != 0 && !isGUIDZero(entry + kEntryUniqueGUIDOffset) &&
         !isGUIDZero(entry + kEntryTypeGUIDOffset);
}
// The name of the entry up to its first NUL, control characters and surrogate code units shown as "?": its code
// units into units, their count returned, or as text.
std::size_t decodeEntryNameUnits(const unsigned char* entry, char16_t (&units)[kNameCodeUnits]);
tavo::String decodeEntryName(const unsigned char* entry);

}  // namespace gpt
}  // namespace quarn
