// One header's GPT entry array as the check compares it: its CRC32 and its used entries as spans.
#pragma once

#include "check/block_span.h"
#include "check/finding_list.h"

#include <quarn/gpt.h>

#include <cstdint>
#include <vector>

namespace quarn {
namespace check {

struct EntrySpans {
  std::uint32_t crc;
  // The used entries, numbered from 1 by their place in the array; a used entry whose last block lies before its
  // first keeps last = first - 1 and is listed in reversed instead.
  std::vector<BlockSpan> used;
  std::vector<BlockSpan> reversed;
};

// Reads the array of header, which the caller has found on the disk and within limits::kMaxCheckedEntryArrayBytes,
// with entries of at least 128 bytes.
EntrySpans readEntrySpans(const CheckedDisk& disk, const CGPTHeader& header);

}  // namespace check
}  // namespace quarn
