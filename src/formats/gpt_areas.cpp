// The blocks of the GPT's headers and arrays that a table's extents claim.
#include "formats/gpt_areas.h"

#include "formats/gpt_layout.h"

namespace quarn {
namespace gpt {
namespace {

// Turns an entry array's size into the block runs claimed at both ends of a disk. The array's
// blocks come from entryArrayBlocks and go to frontArea and backupArea, which both raise a small
// array to the reserved room first, so the two runs agree on its size.
std::uint64_t reservedArrayBlocks(std::uint64_t arrayBlocks, std::uint64_t blockSize) {
  if (blockSize * arrayBlocks < kReservedEntryArrayBytes) {
    return (kReservedEntryArrayBytes + blockSize - 1) / blockSize;
  }
  return arrayBlocks;
}

}  // namespace

BlockRange frontArea(std::uint64_t arrayBlocks, std::uint64_t blockSize) {
  return BlockRange(0, reservedArrayBlocks(arrayBlocks, blockSize) + 2);
}

BlockRange backupArea(std::uint64_t arrayBlocks, std::uint64_t blockSize, std::uint64_t diskLengthBlocks) {
  std::uint64_t reservedBlocks = reservedArrayBlocks(arrayBlocks, blockSize);
  std::uint64_t start = diskLengthBlocks > reservedBlocks ? diskLengthBlocks - reservedBlocks - 1 : 0;
  return BlockRange(start, reservedBlocks + 1);
}

}  // namespace gpt
}  // namespace quarn
