// BlockRange: counts held where they would run past the last 64-bit block number, containment with both ends
// included and empty ranges at an end, and overlaps that share a block.
#include <gtest/gtest.h>

#include <disk_layout/block_range.h>

#include <cstdint>
#include <limits>

namespace {

using disk_layout::BlockRange;

// Checks BlockRange with two tables of cases, each run through one loop that names the row on
// failure. The first builds a range from a first block and a count and looks at what it reports
// about itself; the second asks pairs of ranges about containment and overlap. Many rows sit at
// kLast, where first + count no longer fits 64 bits.
constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

struct HoldCase {
  const char* name;
  std::uint64_t first, count;
  bool fits;
  std::uint64_t heldCount;
  bool hasEnd;
};

TEST(BlockRangeTest, CountsPastTheLastBlockNumberAreHeldThere) {
  // Ten blocks from kLast - 9 end exactly in block kLast: the count fits, but the end one past it
  // would be 2^64, so hasEnd is false. An eleventh block does not fit and the count is held at 10.
  const HoldCase cases[] = {
      {"ordinary", 34, 2048, true, 2048, true},
      {"empty at the last number", kLast, 0, true, 0, true},
      {"ends just before the last block", 0, kLast, true, kLast, true},
      {"ends in the last block", kLast - 9, 10, true, 10, false},
      {"one past the last block", kLast - 9, 11, false, 10, false},
      {"every count from far in", 1, kLast, true, kLast, false},
      {"the largest count from the last block", kLast, kLast, false, 1, false},
  };
  for (const HoldCase& row : cases) {
    SCOPED_TRACE(row.name);
    BlockRange range(row.first, row.count);
    EXPECT_EQ(BlockRange::fits(row.first, row.count), row.fits);
    EXPECT_EQ(range.first(), row.first);
    EXPECT_EQ(range.count(), row.heldCount);
    EXPECT_EQ(range.hasEnd(), row.hasEnd);
    // An empty range has no last block, and first + (0 - 1) would name the block before it.
    if (!range.isEmpty()) {
      EXPECT_EQ(range.last(), row.first + (row.heldCount - 1));
    }
    if (range.hasEnd()) {
      EXPECT_EQ(range.end(), row.first + row.heldCount);
    }
  }
}

struct PairCase {
  const char* name;
  BlockRange outer;
  BlockRange inner;
  bool contains;
  bool overlaps;
};

TEST(BlockRangeTest, ContainsWithBothEndsIncludedAndOverlapsWhereABlockIsShared) {
  // Blocks 34 to 2081 make up the outer range, so its end is 2082. An empty range at 2082 is still
  // contained, one at 2083 is not, and neither overlaps anything. Five blocks from kLast - 1 are
  // held at two, of which a range ending at kLast - 1 shares one.
  const PairCase cases[] = {
      {"itself", {34, 2048}, {34, 2048}, true, true},
      {"same first, shorter", {34, 2048}, {34, 1}, true, true},
      {"sharing the last block", {34, 2048}, {2081, 1}, true, true},
      {"one block beyond", {34, 2048}, {2081, 2}, false, true},
      {"one block before", {34, 2048}, {33, 2}, false, true},
      {"just after the last block", {34, 2048}, {2082, 1}, false, false},
      {"empty just after the last block", {34, 2048}, {2082, 0}, true, false},
      {"empty one further", {34, 2048}, {2083, 0}, false, false},
      {"empty at the first block", {34, 2048}, {34, 0}, true, false},
      {"both ending in the last block", {kLast - 9, 10}, {kLast, 1}, true, true},
      // A count held at the last block lies within a range that ends there too.
      {"held inside a range to the last block", {kLast - 9, 10}, {kLast - 1, 5}, true, true},
      {"held against a range short of the last block", {kLast - 9, 9}, {kLast - 1, 5}, false, true},
  };
  for (const PairCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.outer.contains(row.inner), row.contains);
    EXPECT_EQ(row.outer.overlaps(row.inner), row.overlaps);
    // Overlap must give the same answer from either side; containment is asked one way.
    EXPECT_EQ(row.inner.overlaps(row.outer), row.overlaps);
  }
}

}  // namespace
