// CDiskExtent and CDiskGeometry: block and byte positions, containment across block sizes, value copies.
#include <gtest/gtest.h>
#include <quarn/extents.h>

#include <cstdint>
#include <limits>

#include "model/model_test_support.h"

namespace {

using quarn::CDiskExtent;
using quarn::CDiskGeometry;

TEST(DiskExtentTest, EndsAndBytesFollowFromBlocks) {
  const CDiskExtent extent(2048, 1024, 512, CDiskExtent::EXTENT_VOLUME);
  EXPECT_EQ(2048u, extent.getStart());
  EXPECT_EQ(1024u, extent.getLength());
  EXPECT_EQ(512u, extent.getBlockSize());
  EXPECT_EQ(CDiskExtent::EXTENT_VOLUME, extent.getExtentType());
  EXPECT_EQ(3072u, extent.getEnd());
  // The byte values are the block values times 512: 2048 * 512 = 1048576 and 1024 * 512 = 524288.
  // The end, 3072 * 512 = 1572864, is also the sum of those two.
  EXPECT_EQ(1048576u, extent.getStartBytes());
  EXPECT_EQ(524288u, extent.getLengthBytes());
  EXPECT_EQ(1572864u, extent.getEndBytes());
}

// The enumerators are compared with plain integers, so renumbering them fails here even where code
// that uses the names would still compile.
TEST(DiskExtentTest, ExportedNumbersOfTheExtentTypes) {
  EXPECT_EQ(1, CDiskExtent::EXTENT_PARTITION_TABLE);
  EXPECT_EQ(2, CDiskExtent::EXTENT_PARTITION);
  EXPECT_EQ(3, CDiskExtent::EXTENT_VOLUME);
}

TEST(DiskExtentTest, SetStartMovesTheEndAndSetLengthKeepsTheStart) {
  CDiskExtent extent(50, 10, 512, CDiskExtent::EXTENT_PARTITION);
  extent.setStart(100);
  EXPECT_EQ(100u, extent.getStart());
  EXPECT_EQ(10u, extent.getLength());
  EXPECT_EQ(110u, extent.getEnd());
  // The end follows from the current start and the new length, 100 + 5 = 105, and not from the end
  // of 110 seen before.
  extent.setLength(5);
  EXPECT_EQ(100u, extent.getStart());
  EXPECT_EQ(105u, extent.getEnd());
  EXPECT_EQ(512u, extent.getBlockSize());
}

// One row gives two extents and whether the outer contains the inner. Starts and lengths count
// blocks of that extent's own size, so equal numbers in the outer and inner columns can mean
// different bytes.
struct ContainsCase {
  const char* name;
  std::uint64_t outerStart, outerLength, outerBlockSize;
  std::uint64_t innerStart, innerLength, innerBlockSize;
  bool contained;
};

// With 2-byte blocks, 2^63 blocks are 2^64 bytes, so this is the smallest block number of that
// size whose byte position wraps to 0.
constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;
constexpr std::uint64_t kMaxBlock = std::numeric_limits<std::uint64_t>::max();

TEST(DiskExtentTest, ContainsComparesBytesWithBothEndsInclusive) {
  // An outer extent {1, 8} of 512-byte blocks covers bytes 512 to 4608. An empty inner extent at
  // 4096-byte block 1 lies at byte 4096 and is contained, while block 0 of that size starts at
  // byte 0, before the outer start. In "both ends wrap" the two extents end at byte 2^64 and the
  // answer is still false. In "ends that just fit" both end at 2^64 - 2, which is representable,
  // and the answer is true.
  const ContainsCase cases[] = {
      {"itself", 4, 10, 512, 4, 10, 512, true},
      {"same start, shorter", 4, 10, 512, 4, 3, 512, true},
      {"zero length at the end", 0, 10, 512, 10, 0, 512, true},
      {"zero length just behind the end", 0, 10, 512, 11, 0, 512, false},
      {"end one block beyond", 0, 10, 512, 9, 2, 512, false},
      {"start one block before", 4, 10, 512, 3, 2, 512, false},
      {"larger blocks inside", 1, 8, 512, 1, 0, 4096, true},
      {"larger blocks from byte 0", 1, 8, 512, 0, 1, 4096, false},
      {"smaller blocks filling it", 1, 1, 4096, 8, 8, 512, true},
      {"smaller blocks one beyond", 1, 1, 4096, 8, 9, 512, false},
      // Byte ends that would wrap past 2^64 to a small number.
      {"inner end wraps to byte 0", 0, 16, 512, 1, kTwoTo63 - 1, 2, false},
      {"inner end in blocks wraps", 0, 16, 512, 1, kMaxBlock, 512, false},
      {"both ends wrap", 0, kTwoTo63, 2, 1, kTwoTo63 - 1, 2, false},
      {"ends that just fit", 0, kTwoTo63 - 1, 2, kMaxBlock - 2, 1, 1, true},
  };
  for (const ContainsCase& row : cases) {
    // The two extents get different types, and the answer must not depend on that: the first row
    // expects containment for equal blocks in spite of it.
    CDiskExtent outer(row.outerStart, row.outerLength, row.outerBlockSize, CDiskExtent::EXTENT_PARTITION);
    CDiskExtent inner(row.innerStart, row.innerLength, row.innerBlockSize, CDiskExtent::EXTENT_VOLUME);
    EXPECT_EQ(row.contained, outer.contains(&inner)) << row.name;
  }
}

TEST(DiskExtentTest, CopiesAndMovesCopyEveryFieldAndLeaveTheSource) {
  const std::uint64_t large = std::numeric_limits<std::uint64_t>::max() - 1;
  CDiskExtent source(large, 7, 4096, CDiskExtent::EXTENT_VOLUME);
  // Each field differs from the source, so a field skipped by an assignment keeps a value that the
  // checks below reject.
  const CDiskExtent blank(0, 0, 0, CDiskExtent::EXTENT_PARTITION);
  for (const auto& named : quarn_test::copiesOf(source, blank)) {
    EXPECT_EQ(large, named.copy->getStart()) << named.way;
    EXPECT_EQ(7u, named.copy->getLength()) << named.way;
    EXPECT_EQ(4096u, named.copy->getBlockSize()) << named.way;
    EXPECT_EQ(CDiskExtent::EXTENT_VOLUME, named.copy->getExtentType()) << named.way;
    // Changing the copy after its checks shows that it has its own start. If it shared state with
    // source, the check of source after the loop would fail.
    named.copy->setStart(1);
  }
  EXPECT_EQ(large, source.getStart());
  EXPECT_EQ(7u, source.getLength());
  EXPECT_EQ(4096u, source.getBlockSize());
  EXPECT_EQ(CDiskExtent::EXTENT_VOLUME, source.getExtentType());
}

TEST(DiskGeometryTest, LengthComesFirstThenBlockSize) {
  const CDiskGeometry geometry(2048, 4096);
  EXPECT_EQ(2048u, geometry.getLength());
  EXPECT_EQ(4096u, geometry.getBlockSize());
}

TEST(DiskGeometryTest, CopiesAndMovesCopyBothFieldsAndLeaveTheSource) {
  CDiskGeometry source(1u << 30, 512);
  const CDiskGeometry blank(0, 0);
  for (const auto& named : quarn_test::copiesOf(source, blank)) {
    EXPECT_EQ(1u << 30, named.copy->getLength()) << named.way;
    EXPECT_EQ(512u, named.copy->getBlockSize()) << named.way;
  }
  // Two of the four copies were made with std::move, so source is read here after being moved from
  // and must still hold its values.
  EXPECT_EQ(1u << 30, source.getLength());
  EXPECT_EQ(512u, source.getBlockSize());
}

}  // namespace
