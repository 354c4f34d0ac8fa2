// One header's GPT entry array as the check compares it: its CRC32 and the blocks of its used entries.
#pragma once

#include "check/finding_list.h"
#include "check/numbered_range.h"

#include <quarn/gpt.h>

#include <cstdint>
#include <vector>

namespace quarn {
namespace check {

struct EntryRanges {
  std::uint32_t crc;
  // The used entries, numbered from 1 by their place in the array; a used entry whose last block lies before its
  // first is listed in reversed instead, as no blocks at its first.
  std::vector<NumberedRange> used;
  std::vector<NumberedRange> reversed;
};

// Reads the array of header, read from headerBlock, which the caller has found on the disk and within
// limits::kMaxCheckedEntryArrayBytes, with entries of at least 128 bytes; or takes it from the loaded GPT where
// its loading read this same array whole.
EntryRanges readEntryRanges(const CheckedDisk& disk, const CGPTHeader& header, std::uint64_t headerBlock);

}  // namespace check
}  // namespace quarn
