// readEntryRanges: a GPT entry array walked whole by the formats' reading, its CRC32 taken on the way.
#include "check/gpt_entry_ranges.h"

#include "formats/gpt_entry_array.h"
#include "formats/gpt_layout.h"

namespace quarn {
namespace check {

EntryRanges readEntryRanges(const CheckedDisk& disk, const CGPTHeader& header) {
  EntryRanges ranges{0, {}, {}};
  gpt::EntryArrayReach reach{header.getEntryArrayStartLBA(), disk.blockSize, gpt::entryArrayBytes(header),
                             header.getEntrySize(), header.getEntryCount()};
  ranges.crc = gpt::walkEntryArray(
      disk.stream, reach, gpt::EntryArrayCRC::Taken, [&ranges](const unsigned char* entry, std::uint64_t number) {
        std::uint64_t first = gpt::entryFirstLBA(entry);
        std::uint64_t last = gpt::entryLastLBA(entry);
        // A used entry starts after block 0, so the count of its blocks fits even when it ends in the last block.
        bool reversed = last < first;
        NumberedRange range{BlockRange(first, reversed ? 0 : last - first + 1), number};
        (reversed ? ranges.reversed : ranges.used).push_back(range);
      });
  return ranges;
}

}  // namespace check
}  // namespace quarn
