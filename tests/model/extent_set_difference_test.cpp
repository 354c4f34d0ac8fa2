// CDiskExtentSetDifference: pieces left after subtractions, the set's own piece objects, the shared piece list.
#include <gtest/gtest.h>
#include <quarn/extents.h>
#include <tavo/errors.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/model_test_support.h"

namespace {

using quarn::CDiskExtent;
using quarn::CDiskExtentSetDifference;
using quarn_test::Blocks;
using quarn_test::blocksOf;

// Rows use this to build ends past the 64-bit range: 10 + kLastBlock would wrap to 9, and 10 +
// (kLastBlock - 9) to 0. Either way the subtraction must remove blocks 10 to 62 of {0, 63} and
// leave {0, 10}.
constexpr std::uint64_t kLastBlock = std::numeric_limits<std::uint64_t>::max();

// One row: the subtractions are applied in order to a set made from universe, and pieces is what
// must remain, in the order the set lists it. The name becomes part of the GoogleTest test name,
// so it must be unique and made of letters and digits, without blanks.
struct SubtractCase {
  std::string name;
  Blocks universe;
  std::vector<Blocks> subtractions;
  std::vector<Blocks> pieces;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of SubtractCase. Without it, parameters would be printed as raw bytes.
void PrintTo(const SubtractCase& row, std::ostream* out) { *out << row.name; }

class SubtractTest : public testing::TestWithParam<SubtractCase> {};

// The universe is counted in 512-byte table blocks; the subtracted extents carry another block size and type,
// which play no part.
TEST_P(SubtractTest, LeavesTheExpectedPieces) {
  const SubtractCase& row = GetParam();
  const CDiskExtent universe(row.universe.start, row.universe.length, 512, CDiskExtent::EXTENT_PARTITION_TABLE);
  CDiskExtentSetDifference set(&universe);
  for (const Blocks& blocks : row.subtractions) {
    const CDiskExtent extent(blocks.start, blocks.length, 4096, CDiskExtent::EXTENT_VOLUME);
    // A zero-length extent strictly inside a piece still splits it: {10, 0} turns {0, 63} into {0,
    // 10} and {10, 53}, which touch but stay two pieces. At the edge of a piece it changes
    // nothing.
    set.subtract(&extent);
  }
  const std::vector<tavo::P<CDiskExtent>> pieces = quarn_test::walk(*set.getExtents());
  EXPECT_EQ(row.pieces, blocksOf(pieces));
  // Pieces made by a split are checked too: they take block size and type from the universe and
  // not from the extent that cut them. Rows that leave no piece skip this loop.
  for (const tavo::P<CDiskExtent>& piece : pieces) {
    EXPECT_EQ(512u, piece->getBlockSize());
    EXPECT_EQ(CDiskExtent::EXTENT_PARTITION_TABLE, piece->getExtentType());
  }
}

// An extent {10, 5} covers blocks 10 to 14, so taking it from {0, 63} leaves {0, 10} and {15, 48},
// as 63 - 15 = 48. In OneExtentOverManyPieces the first three holes leave {0, 10}, {15, 5}, {25,
// 5} and {35, 28}. The last extent, {5, 32}, covers blocks 5 to 36: it shortens the first piece to
// {0, 5}, removes the middle two and leaves {37, 26} of the last.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubtractTest,
    testing::Values(
        SubtractCase{"EmptyUniverse", {0, 0}, {}, {}},
        SubtractCase{"EmptyUniverseStaysEmpty", {5, 0}, {{0, 10}, {5, 0}}, {}},
        SubtractCase{"NothingSubtracted", {0, 63}, {}, {{0, 63}}}, SubtractCase{"Front", {0, 63}, {{0, 1}}, {{1, 62}}},
        SubtractCase{"Middle", {0, 63}, {{10, 5}}, {{0, 10}, {15, 48}}},
        SubtractCase{"BackAndBeyond", {0, 63}, {{60, 100}}, {{0, 60}}},
        SubtractCase{"Everything", {0, 63}, {{0, 1000}}, {}},
        SubtractCase{"NoOverlap", {0, 63}, {{100, 10}}, {{0, 63}}},
        SubtractCase{"JustBehindTheEnd", {0, 63}, {{63, 1}}, {{0, 63}}},
        SubtractCase{"JustBeforeTheStart", {100, 50}, {{90, 10}}, {{100, 50}}},
        SubtractCase{"OverTheStart", {100, 50}, {{90, 20}}, {{110, 40}}},
        SubtractCase{"OverTheEnd", {100, 50}, {{140, 20}}, {{100, 40}}},
        SubtractCase{"TwiceTheSame", {0, 63}, {{10, 5}, {10, 5}}, {{0, 10}, {15, 48}}},
        SubtractCase{"TwoHoles", {0, 63}, {{10, 5}, {20, 5}}, {{0, 10}, {15, 5}, {25, 38}}},
        SubtractCase{"HoleBeforeAHole", {0, 63}, {{20, 5}, {10, 5}}, {{0, 10}, {15, 5}, {25, 38}}},
        SubtractCase{"WholePieceAmongOthers", {0, 63}, {{10, 5}, {20, 5}, {15, 5}}, {{0, 10}, {25, 38}}},
        SubtractCase{"OneExtentOverManyPieces", {0, 63}, {{10, 5}, {20, 5}, {30, 5}, {5, 32}}, {{0, 5}, {37, 26}}},
        SubtractCase{"ZeroLengthInsideSplits", {0, 63}, {{10, 0}}, {{0, 10}, {10, 53}}},
        SubtractCase{"ZeroLengthAtTheStart", {0, 63}, {{0, 0}}, {{0, 63}}},
        SubtractCase{"ZeroLengthAtTheEnd", {0, 63}, {{63, 0}}, {{0, 63}}},
        SubtractCase{"ZeroLengthAtAHoleEdges", {0, 63}, {{10, 5}, {10, 0}, {15, 0}}, {{0, 10}, {15, 48}}},
        // Ends past the last block number are held there instead of wrapping to a small number.
        SubtractCase{"WrappingEndCutsTheBack", {0, 63}, {{10, kLastBlock}}, {{0, 10}}},
        SubtractCase{"EndWrappingToZeroCutsTheBack", {0, 63}, {{10, kLastBlock - 9}}, {{0, 10}}},
        SubtractCase{"WrappingUniverseIsCut", {kLastBlock - 9, 10}, {{kLastBlock - 4, 10}}, {{kLastBlock - 9, 5}}}),
    [](const testing::TestParamInfo<SubtractCase>& row) { return row.param.name; });

TEST(ExtentSetDifferenceTest, PiecesAreTheSetsOwnObjectsChangedInPlace) {
  CDiskExtent universe(0, 63, 512, CDiskExtent::EXTENT_PARTITION_TABLE);
  CDiskExtentSetDifference set(&universe);
  // The set was built from the values universe had at construction, so moving and shortening the
  // caller's extent afterwards must not show in its piece.
  universe.setStart(10);
  universe.setLength(1);
  const std::vector<tavo::P<CDiskExtent>> before = quarn_test::walk(*set.getExtents());
  ASSERT_EQ(1u, before.size());
  EXPECT_NE(&universe, before[0].get());
  EXPECT_EQ((std::vector<Blocks>{{0, 63}}), blocksOf(before));

  const CDiskExtent hole(10, 5, 512, CDiskExtent::EXTENT_PARTITION_TABLE);
  set.subtract(&hole);
  const std::vector<tavo::P<CDiskExtent>> after = quarn_test::walk(*set.getExtents());
  ASSERT_EQ(2u, after.size());
  // The piece in front of the hole is the same object as before, shortened from 63 blocks to 10. A
  // caller who keeps a piece from an earlier walk therefore sees it change with the next
  // subtraction.
  EXPECT_EQ(before[0], after[0]);
  EXPECT_EQ(10u, before[0]->getLength());
}

TEST(ExtentSetDifferenceTest, PiecesOutliveTheSet) {
  // Declared outside the block so that it remains when the set, the universe and the hole are
  // destroyed. Reading the pieces afterwards works only because each tavo::P holds its extent on
  // its own.
  std::vector<tavo::P<CDiskExtent>> pieces;
  {
    const CDiskExtent universe(0, 63, 512, CDiskExtent::EXTENT_PARTITION_TABLE);
    const tavo::P<CDiskExtentSetDifference> set(new CDiskExtentSetDifference(&universe));
    const CDiskExtent hole(10, 5, 512, CDiskExtent::EXTENT_PARTITION);
    set->subtract(&hole);
    pieces = quarn_test::walk(*set->getExtents());
  }
  EXPECT_EQ((std::vector<Blocks>{{0, 10}, {15, 48}}), blocksOf(pieces));
}

TEST(ExtentSetDifferenceTest, CopiesAndMovesShareThePieceList) {
  const CDiskExtent universe(0, 63, 512, CDiskExtent::EXTENT_PARTITION_TABLE);
  const CDiskExtent otherUniverse(100, 1, 512, CDiskExtent::EXTENT_PARTITION_TABLE);
  CDiskExtentSetDifference source(&universe);
  // The assignment targets start with a different universe, {100, 1}. That piece must be gone
  // afterwards, so assignment replaces the target's list and does not add to it.
  const std::vector<quarn_test::NamedCopy<CDiskExtentSetDifference>> copies =
      quarn_test::copiesOf(source, CDiskExtentSetDifference(&otherUniverse));
  const CDiskExtent first(10, 5, 512, CDiskExtent::EXTENT_PARTITION);
  const CDiskExtent second(20, 5, 512, CDiskExtent::EXTENT_PARTITION);
  // Both subtractions come after the copies exist, one through source, which has been moved from,
  // and one through the copy-constructed set. Finding both holes in each object shows one shared
  // list; separate lists would hold one hole at most.
  source.subtract(&first);
  copies.front().copy->subtract(&second);
  const std::vector<Blocks> expected = {{0, 10}, {15, 5}, {25, 38}};
  EXPECT_EQ(expected, blocksOf(source.getExtents()));
  for (const auto& named : copies) {
    EXPECT_EQ(expected, blocksOf(named.copy->getExtents())) << named.way;
  }
}

// FAIL ends the test at once when nothing is thrown. An exception of another type passes these
// handlers and is reported by GoogleTest as a failure.
TEST(ExtentSetDifferenceTest, NullExtentsAreRefused) {
  try {
    CDiskExtentSetDifference refused(nullptr);
    FAIL() << "no error from the constructor";
  } catch (const tavo::CInvalidArgError& error) {
    EXPECT_TRUE(error.getFunctionName() == "CDiskExtentSetDifference::CDiskExtentSetDifference");
    EXPECT_TRUE(error.getMessage() == "extent is null");
  }
  const CDiskExtent universe(0, 63, 512, CDiskExtent::EXTENT_PARTITION_TABLE);
  CDiskExtentSetDifference set(&universe);
  try {
    set.subtract(nullptr);
    FAIL() << "no error from subtract";
  } catch (const tavo::CInvalidArgError& error) {
    EXPECT_TRUE(error.getFunctionName() == "CDiskExtentSetDifference::subtract");
    EXPECT_TRUE(error.getMessage() == "extent is null");
  }
  // The refused call must leave the set as it was, with its one piece uncut.
  EXPECT_EQ((std::vector<Blocks>{{0, 63}}), blocksOf(set.getExtents()));
}

}  // namespace
