// CMBRPartitionTable and CGPTPartitionTable: identifiers, insertion order, the shared extent list and its
// enumerator.
#include <gtest/gtest.h>
#include <quarn/partitions.h>
#include <quarn/tables.h>
#include <tavo/errors.h>
#include <tavo/unique_id.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/model_test_support.h"

namespace {

using quarn::CDiskExtent;
using quarn::CGPTPartitionTable;
using quarn::CMBRPartitionTable;
using quarn::CPartitionTable;
using quarn_test::Blocks;
using quarn_test::blocksOf;

// Exercises the two partition table classes through what they share: a list of extents that can be
// added to, reached as an array or walked by an enumerator. Extents are made with new, passed to
// add and read back as start and length pairs or compared as pointers. Later tests change the list
// through one holder, be it the array, a copy or the table itself, and look for the change through
// another, since array, copies and enumerators all work on one list.
const tavo::CUniqueID kDiskID = tavo::CUniqueID::fromString("C12A7328-F81F-11D2-BA4B-00A0C93EC93B");

// Callers pass the result's get() straight to add. The temporary P lives until that statement
// ends, so the table has taken its own reference before this one goes.
tavo::P<CDiskExtent> tableExtent(std::uint64_t start, std::uint64_t length) {
  return tavo::P<CDiskExtent>(new CDiskExtent(start, length, 512, CDiskExtent::EXTENT_PARTITION_TABLE));
}

TEST(PartitionTableTest, NewTablesHaveTheirTypeAndNoExtents) {
  const CMBRPartitionTable mbr(0x1234);
  EXPECT_EQ(CPartitionTable::TYPE_MBR, mbr.getType());
  // The plain number is checked beside the constant, so renumbering the types fails here too.
  EXPECT_EQ(1, mbr.getType());
  EXPECT_EQ(0x1234u, mbr.getSignature());
  EXPECT_TRUE(mbr.getDiskSignatureString() == "1234");
  EXPECT_TRUE(mbr.getDiskExtentArray().isEmpty());

  const CGPTPartitionTable gpt(kDiskID);
  EXPECT_EQ(CPartitionTable::TYPE_GPT, gpt.getType());
  EXPECT_EQ(2, gpt.getType());
  EXPECT_TRUE(gpt.getGPTDiskID() == kDiskID);
  EXPECT_TRUE(gpt.getDiskSignatureString() == "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  EXPECT_TRUE(gpt.getDiskExtentArray().isEmpty());
}

struct SignatureCase {
  unsigned int signature;
  const char* text;
};

TEST(PartitionTableTest, MBRSignatureTextIsLowerCaseHexWithoutLeadingZeros) {
  // Zero still gives one digit rather than an empty text, and 0x80000000 shows that the top bit is
  // not read as a sign.
  const SignatureCase cases[] = {
      {0x1F0, "1f0"}, {0xAB, "ab"}, {0, "0"}, {0x0000BEEF, "beef"}, {0x80000000, "80000000"}, {0xFFFFFFFF, "ffffffff"},
  };
  for (const SignatureCase& row : cases) {
    EXPECT_EQ(row.text, CMBRPartitionTable(row.signature).getDiskSignatureString().toUTF8());
  }
}

TEST(PartitionTableTest, ExtentsKeepInsertionOrderAndDuplicates) {
  CMBRPartitionTable table(1);
  const tavo::P<CDiskExtent> mbrSector = tableExtent(0, 1);
  const tavo::P<CDiskExtent> partition(new quarn::CMBRPartition(2048, 100, 512, 0x07, true, "", "", "", "", ""));
  const tavo::P<CDiskExtent> gap = tableExtent(1, 2047);
  // The gap goes in before the MBR sector although it starts after it, and once more at the end,
  // so sorting by start or dropping repeats would change the result.
  table.add(gap.get());
  table.add(mbrSector.get());
  table.add(partition.get());
  table.add(gap.get());

  const std::vector<tavo::P<CDiskExtent>> expected = {gap, mbrSector, partition, gap};
  EXPECT_EQ(expected, quarn_test::walk(*table.getDiskExtents()));
  const tavo::TArray<tavo::P<CDiskExtent>>& array = table.getDiskExtentArray();
  ASSERT_EQ(expected.size(), array.getCount());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(expected[index], array[index]) << index;
  }
  // The list holds its elements by their base type; the cast succeeds for the partition at index 2
  // and gives null for the plain extent at index 1.
  EXPECT_TRUE(table.getDiskExtentArray()[2].cast<quarn::CPartition>() != nullptr);
  EXPECT_TRUE(table.getDiskExtentArray()[1].cast<quarn::CPartition>() == nullptr);
}

TEST(PartitionTableTest, TableSharesTheExtentsItHolds) {
  CGPTPartitionTable table(kDiskID);
  const tavo::P<CDiskExtent> extent = tableExtent(1, 33);
  table.add(extent.get());
  // The start is changed after the extent was added, and the table reports 100 because it holds
  // the object itself and no copy.
  extent->setStart(100);
  EXPECT_EQ((std::vector<Blocks>{{100, 33}}), blocksOf(table.getDiskExtents()));
}

TEST(PartitionTableTest, TheArrayIsTheTablesOwnWritableList) {
  CMBRPartitionTable table(1);
  table.add(tableExtent(0, 1).get());
  // The array is returned by reference, so appending and removing here bypass add and change what
  // the enumerator yields.
  table.getDiskExtentArray().append(tableExtent(1, 62));
  EXPECT_EQ((std::vector<Blocks>{{0, 1}, {1, 62}}), blocksOf(table.getDiskExtents()));
  table.getDiskExtentArray().removeAt(0);
  EXPECT_EQ((std::vector<Blocks>{{1, 62}}), blocksOf(table.getDiskExtents()));
}

// The table keeps a reference to what it adds: null is refused, and so is an extent that new did not make.
TEST(PartitionTableTest, AddRefusesNullAndAnExtentNotMadeWithNew) {
  CMBRPartitionTable table(1);
  CDiskExtent onStack(0, 1, 512, CDiskExtent::EXTENT_PARTITION_TABLE);
  const std::pair<CDiskExtent*, const char*> refused[] = {{nullptr, "extent is null"},
                                                          {&onStack, "not made with new"}};
  for (const auto& [extent, message] : refused) {
    SCOPED_TRACE(message);
    try {
      table.add(extent);
      ADD_FAILURE() << "no error";
    } catch (const tavo::CInvalidArgError& error) {
      EXPECT_TRUE(error.getFunctionName() == "CPartitionTable::add");
      EXPECT_NE(error.getMessage().toUTF8().find(message), std::string::npos) << error.getMessage();
    }
  }
  // An empty P is refused like a null pointer, and the check below shows that none of the refused
  // calls left an element in the list.
  EXPECT_THROW(table.add(tavo::P<CDiskExtent>()), tavo::CInvalidArgError);
  EXPECT_TRUE(table.getDiskExtentArray().isEmpty());
  table.add(tavo::make<CDiskExtent>(0, 1, 512, CDiskExtent::EXTENT_PARTITION_TABLE));
  EXPECT_EQ((std::vector<Blocks>{{0, 1}}), blocksOf(table.getDiskExtents()));
}

// Every way of copying or moving shares the list, the moved-from table included, and replaces the target's own.
template <class Table>
void expectCopiesShareTheList(Table& source, const Table& blank) {
  source.add(tableExtent(0, 1).get());
  // The targets of the assignments are copies of blank and so start with this extent. If an
  // assignment kept the target's list or merged the two, (7, 7) would turn up in the results.
  blank.getDiskExtentArray().append(tableExtent(7, 7));
  const std::vector<quarn_test::NamedCopy<Table>> copies = quarn_test::copiesOf(source, blank);
  // By now the source has been moved from twice, yet an extent added through it must reach every
  // copy, and one added through the move-assigned copy must come back to the source.
  source.add(tableExtent(1, 62).get());
  copies.back().copy->add(tableExtent(63, 1).get());
  const std::vector<Blocks> expected = {{0, 1}, {1, 62}, {63, 1}};
  EXPECT_EQ(expected, blocksOf(source.getDiskExtents()));
  for (const auto& named : copies) {
    EXPECT_EQ(expected, blocksOf(named.copy->getDiskExtents())) << named.way;
    EXPECT_EQ(source.getType(), named.copy->getType()) << named.way;
    EXPECT_TRUE(source.getDiskSignatureString() == named.copy->getDiskSignatureString()) << named.way;
  }
}

TEST(PartitionTableTest, MBRCopiesShareTheListAndCopyTheSignature) {
  CMBRPartitionTable source(0xCAFE);
  expectCopiesShareTheList(source, CMBRPartitionTable(0));
  // The moves leave the signature in the source as well as the list.
  EXPECT_EQ(0xCAFEu, source.getSignature());
}

TEST(PartitionTableTest, GPTCopiesShareTheListAndCopyTheDiskID) {
  CGPTPartitionTable source(kDiskID);
  expectCopiesShareTheList(source, CGPTPartitionTable(tavo::CUniqueID()));
  EXPECT_TRUE(source.getGPTDiskID() == kDiskID);
}

TEST(PartitionTableTest, EnumeratorOfAnEmptyTableHasNoElement) {
  const CMBRPartitionTable table(1);
  const tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> extents = table.getDiskExtents();
  // A new enumerator stands before the first element, so current() throws until next() has
  // succeeded, and throws again once next() has returned false.
  EXPECT_THROW(extents->current(), tavo::CBadCollPositionError);
  EXPECT_FALSE(extents->next());
  EXPECT_THROW(extents->current(), tavo::CBadCollPositionError);
}

// The enumerator walks the list live: an extent added after it was made is walked too.
TEST(PartitionTableTest, EnumeratorWalksExtentsAddedBehindIt) {
  CMBRPartitionTable table(1);
  table.add(tableExtent(0, 1).get());
  const tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> extents = table.getDiskExtents();
  ASSERT_TRUE(extents->next());
  EXPECT_EQ(0u, extents->current()->getStart());
  table.add(tableExtent(1, 62).get());
  // The walk goes on from the first extent, where the enumerator stands, so it yields just the one
  // added since.
  EXPECT_EQ((std::vector<Blocks>{{1, 62}}), blocksOf(quarn_test::walk(*extents)));
  EXPECT_THROW(extents->current(), tavo::CBadCollPositionError);
  // reset() puts the enumerator back before the first element, and the next walk yields both
  // extents.
  extents->reset();
  EXPECT_EQ((std::vector<Blocks>{{0, 1}, {1, 62}}), blocksOf(quarn_test::walk(*extents)));
}

TEST(PartitionTableTest, EnumeratorKeepsTheListAfterTheTableIsGone) {
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> extents;
  {
    // The table's one reference ends with this block, so the walk afterwards works only because
    // the enumerator itself keeps the list alive.
    const tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(1));
    table->add(tableExtent(5, 1).get());
    extents = table->getDiskExtents();
  }
  EXPECT_EQ((std::vector<Blocks>{{5, 1}}), blocksOf(quarn_test::walk(*extents)));
}

}  // namespace
