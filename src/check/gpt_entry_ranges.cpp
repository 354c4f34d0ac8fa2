// readEntryRanges: a GPT entry array walked whole by the formats' reading, its CRC32 taken on the way, or taken from
// the loading that already did so.
#include "check/gpt_entry_ranges.h"

#include "formats/gpt_entry_array.h"
#include "formats/gpt_entry_reading.h"

#include <quarn/partitions.h>

namespace quarn {
namespace check {

namespace {

// Whether the loaded GPT's loading read the array this header, read from headerBlock, declares, and read it whole.
bool isLoadedArray(const CheckedDisk& disk, const CGPTHeader& header, std::uint64_t headerBlock,
                   CGPTPartitionTable::LoadedEntryArray& loaded) {
  return disk.loadedGPT != nullptr && disk.loadedGPT->getLoadedEntryArray(loaded) &&
         loaded.headerBlock == headerBlock && loaded.blockSize == disk.blockSize &&
         loaded.startLBA == header.getEntryArrayStartLBA() && loaded.entryCount == header.getEntryCount() &&
         loaded.entrySize == header.getEntrySize();
}

// The loading made one partition of each used entry, in the array's order, of the blocks from its first to its
// last: of length 0 where the last lies before the first, and where the count wraps as the walk's does (block 0 to
// the last block there is), which alone starts at block 0.
EntryRanges loadedEntryRanges(const CGPTPartitionTable& table, std::uint32_t crc) {
  EntryRanges ranges{crc, {}, {}};
  for (const tavo::P<CDiskExtent>& extent : table.getDiskExtentArray()) {
    const auto* partition = dynamic_cast<const CGPTPartition*>(extent.get());
    if (partition == nullptr) {
      continue;
    }
    NumberedRange range{BlockRange(partition->getStart(), partition->getLength()), partition->getEntryNumber()};
    bool reversed = partition->getLength() == 0 && partition->getStart() != 0;
    (reversed ? ranges.reversed : ranges.used).push_back(range);
  }
  return ranges;
}

EntryRanges walkedEntryRanges(const CheckedDisk& disk, const CGPTHeader& header) {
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

}  // namespace

EntryRanges readEntryRanges(const CheckedDisk& disk, const CGPTHeader& header, std::uint64_t headerBlock) {
  CGPTPartitionTable::LoadedEntryArray loaded;
  if (isLoadedArray(disk, header, headerBlock, loaded)) {
    return loadedEntryRanges(*disk.loadedGPT, loaded.crc);
  }
  return walkedEntryRanges(disk, header);
}

}  // namespace check
}  // namespace quarn
