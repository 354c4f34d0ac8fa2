// BlockRange: a run of blocks (or bytes), its first one and how many, whose last block never wraps past the last
// number 64 bits hold; the one value with which the readers, the layout check and the model compare runs.
#pragma once

#include <cstdint>
#include <limits>

namespace disk_layout {

class BlockRange {
 public:
  // count blocks from first. A block past 2^64 - 1 has no number: a count that would run past it is held at the
  // blocks up to that one, so that last() never wraps. A caller that must refuse such a run asks fits first.
  constexpr BlockRange(std::uint64_t first, std::uint64_t count)
      : firstBlock(first), blockCount(fits(first, count) ? count : kLastNumber - first + 1) {}

  // Whether every one of count blocks from first has a number. From block 0 all counts fit, so a held count is
  // never the 2^64 that has no number of its own.
  static constexpr bool fits(std::uint64_t first, std::uint64_t count) {
    return count == 0 || count - 1 <= kLastNumber - first;
  }

  constexpr std::uint64_t first() const { return firstBlock; }
  constexpr std::uint64_t count() const { return blockCount; }
  constexpr bool isEmpty() const { return blockCount == 0; }
  // The last block, of a range that is not empty.
  constexpr std::uint64_t last() const { return firstBlock + (blockCount - 1); }
  // Whether the block after the range has a number, end(): not for a range that ends in block 2^64 - 1.
  constexpr bool hasEnd() const { return blockCount <= kLastNumber - firstBlock; }
  constexpr std::uint64_t end() const { return firstBlock + blockCount; }

  // Whether other lies wholly in this range, both ends included; an empty range lies in every range that reaches
  // its place, even where it sits just after the last block.
  constexpr bool contains(const BlockRange& other) const {
    return other.firstBlock >= firstBlock && other.blockCount <= blockCount &&
           other.firstBlock - firstBlock <= blockCount - other.blockCount;
  }
  // Whether the two share a block; an empty range shares none.
  constexpr bool overlaps(const BlockRange& other) const {
    return !isEmpty() && !other.isEmpty() && firstBlock <= other.last() && other.firstBlock <= last();
  }

 private:
  static constexpr std::uint64_t kLastNumber = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t firstBlock;
  std::uint64_t blockCount;
};

}  // namespace disk_layout
