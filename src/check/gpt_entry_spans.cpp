// readEntrySpans: a GPT entry array walked whole by the formats' reading, its CRC32 taken on the way.
#include "check/gpt_entry_spans.h"

#include "formats/gpt_entry_array.h"
#include "formats/gpt_layout.h"

namespace quarn {
namespace check {

EntrySpans readEntrySpans(const CheckedDisk& disk, const CGPTHeader& header) {
  EntrySpans spans{0, {}, {}};
  gpt::EntryArrayReach reach{header.getEntryArrayStartLBA(), disk.blockSize, gpt::entryArrayBytes(header),
                             header.getEntrySize(), header.getEntryCount()};
  spans.crc = gpt::walkEntryArray(
      disk.stream, reach, gpt::EntryArrayCRC::Taken, [&spans](const unsigned char* entry, std::uint64_t number) {
        std::uint64_t first = gpt::entryFirstLBA(entry);
        std::uint64_t last = gpt::entryLastLBA(entry);
        BlockSpan span{first, last >= first ? last : first - 1, number};
        (last >= first ? spans.used : spans.reversed).push_back(span);
      });
  return spans;
}

}  // namespace check
}  // namespace quarn
