// CMBRPartitionTableWriter: the sector it writes for a table of the model, the CHS addresses, and what it refuses.
#include "support/failing_stream.h"
#include "support/table_extents.h"
#include "support/sector_builder.h"

#include <quarn/mbr.h>
#include <quarn/partitions.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using quarn::CDiskExtent;
using quarn::CMBRPartition;
using quarn::CMBRPartitionTable;
using quarn::CMBRPartitionTableWriter;
using quarn_test::Bytes;

// Runs the MBR writer on tables built in memory and compares the bytes it leaves in a buffer, or
// the error it throws, with values worked out beforehand. A test fills a table with extents, hands
// table and stream to the writer, then reads the sector back through Written, which ties a buffer
// to the stream that fills it. Tests of refusals catch the error through writeError and also look
// at how much reached the stream. One test closes the circle by parsing a written sector and
// comparing its partitions with those put in.
CMBRPartition* mbrPartition(std::uint64_t start, std::uint64_t length, unsigned char type = 0x07,
                            bool boot = false) {
  return new CMBRPartition(start, length, 512, type, boot, "", "", "", "", "");
}

// The buffer is declared before the stream because members are built in that order and the
// stream's initializer takes the buffer; on destruction the stream goes first.
struct Written {
  tavo::TBuffer<unsigned char> bytes;
  tavo::P<tavo::CBufferStream> stream{new tavo::CBufferStream(bytes, 2.0)};

  // Copies just the used bytes, so comparing the result with a 512-byte vector checks the length
  // as well.
  Bytes sector() const { return Bytes(bytes.getData(), bytes.getData() + bytes.getUsed()); }
  // Slot 3 covers bytes 494 to 509 and ends right before the 55 AA at 510. The range is not
  // checked here, so a whole sector must have been written before the call.
  Bytes entry(std::size_t slot) const {
    return Bytes(bytes.getData() + 446 + 16 * slot, bytes.getData() + 462 + 16 * slot);
  }
};

// An error from the writer leaves this function uncaught and fails the test, so cases that expect
// one call writeError instead.
void write(CMBRPartitionTable* table, Written& out) {
  CMBRPartitionTableWriter writer;
  writer.setMBRPartitionTable(table);
  writer.setOutputStream(out.stream.get());
  writer.write();
}

// When write() returns normally, the failure is recorded without ending the test, and an error
// with an empty message goes back so that the caller's comparisons still have something to work
// on.
tavo::CError writeError(CMBRPartitionTableWriter& writer) {
  try {
    writer.write();
  } catch (const tavo::CError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return tavo::CError("");
}

TEST(MBRWriter, EmptyTableWritesOnlyTheSignatures) {
  tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0x1234ABCD));
  Written out;
  write(table.get(), out);
  Bytes expected(512, 0);
  // The signature is stored lowest byte first: 0x1234ABCD becomes CD AB 34 12 at offsets 440 to
  // 443. Comparing the full sector also pins every other byte to zero.
  expected[440] = 0xCD;
  expected[441] = 0xAB;
  expected[442] = 0x34;
  expected[443] = 0x12;
  expected[510] = 0x55;
  expected[511] = 0xAA;
  EXPECT_EQ(out.sector(), expected);
}

TEST(MBRWriter, BootablePartitionEntryBytes) {
  tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0));
  table->add(mbrPartition(2048, 204800, 0x07, true));
  Written out;
  write(table.get(), out);
  // Start block 2048 is 2 * 1008 + 32, so cylinder 2, head 0, sector 33 (0x21). The last block,
  // 2048 + 204800 - 1 = 206847, is 205 * 1008 + 207, so cylinder 205 (0xCD), head 3, sector 19
  // (0x13). Start 0x800 and length 0x32000 follow, lowest byte first.
  EXPECT_EQ(out.entry(0), (Bytes{0x80, 0x00, 0x21, 0x02, 0x07, 0x03, 0x13, 0xCD, 0x00, 0x08, 0x00, 0x00, 0x00,
                                 0x20, 0x03, 0x00}));
  EXPECT_EQ(out.entry(1), Bytes(16, 0));
}

TEST(MBRWriter, CHSAddressesUse16HeadsAnd63SectorsWithTheCylinderClamped) {
  struct CHSCase {
    std::uint64_t block;
    std::array<unsigned char, 3> chs;
  };
  // A cylinder has 16 * 63 = 1008 blocks, and sectors count from 1. Cylinder bits 8 and 9 go into
  // the top two bits of the sector byte: block 262143 is cylinder 260 (0x104), head 1, sector 1,
  // which gives 01 41 04. From block 1032192 on the cylinder stays at 1023, while head and sector
  // are still computed from the block: 2000000 leaves 128 within its cylinder, so head 2, sector
  // 3.
  const CHSCase cases[] = {
      {0, {{0x00, 0x01, 0x00}}},          {62, {{0x00, 0x3F, 0x00}}},         {63, {{0x01, 0x01, 0x00}}},
      {1007, {{0x0F, 0x3F, 0x00}}},       {1008, {{0x00, 0x01, 0x01}}},       {2048, {{0x00, 0x21, 0x02}}},
      {206847, {{0x03, 0x13, 0xCD}}},     {262143, {{0x01, 0x41, 0x04}}},     {1032191, {{0x0F, 0xFF, 0xFF}}},
      {1032192, {{0x00, 0xC1, 0xFF}}},    {2000000, {{0x02, 0xC3, 0xFF}}},    {0xFFFFFFFF, {{0x04, 0xC4, 0xFF}}},
  };
  for (const CHSCase& row : cases) {
    SCOPED_TRACE(row.block);
    tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0));
    // A partition of one block starts and ends at the same place, so both address fields of the
    // entry must hold the same three bytes.
    table->add(mbrPartition(row.block, 1));
    Written out;
    write(table.get(), out);
    Bytes entry = out.entry(0);
    EXPECT_EQ(Bytes(entry.begin() + 1, entry.begin() + 4), Bytes(row.chs.begin(), row.chs.end()));
    EXPECT_EQ(Bytes(entry.begin() + 5, entry.begin() + 8), Bytes(row.chs.begin(), row.chs.end()));
  }
}

TEST(MBRWriter, OnlyMBRPartitionsWithBlocksTakeEntries) {
  tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0));
  table->add(new CDiskExtent(0, 1, 512, CDiskExtent::EXTENT_PARTITION_TABLE));
  table->add(mbrPartition(100, 0));
  table->add(new quarn::CGPTPartition(2048, 100, 512, tavo::CUniqueID(), "gpt", 0, "", "", "", "", ""));
  table->add(mbrPartition(4096, 100, 0x83));
  Written out;
  write(table.get(), out);
  // The fourth extent added lands in slot 0: a skipped extent uses up no slot and leaves no gap.
  EXPECT_EQ(out.entry(0)[4], 0x83);
  EXPECT_EQ(out.entry(1), Bytes(16, 0));
}

TEST(MBRWriter, FourPartitionsAreWrittenAndAFifthFailsWithoutWriting) {
  tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0));
  for (std::uint64_t i = 0; i < 4; ++i) {
    table->add(mbrPartition(2048 + i * 1000, 1000));
  }
  // This extent is no partition, so the table still counts as having four although it holds five
  // extents.
  table->add(new CDiskExtent(0, 1, 512, CDiskExtent::EXTENT_PARTITION_TABLE));
  Written four;
  write(table.get(), four);
  EXPECT_EQ(four.sector().size(), 512u);
  // Byte 8 is the lowest byte of the start block: 5048 is 0x13B8, so 0xB8 shows that the fourth
  // partition sits in the last slot.
  EXPECT_EQ(four.entry(3)[8], static_cast<unsigned char>((2048 + 3000) & 0xFF));

  table->add(mbrPartition(9000, 1));
  Written five;
  CMBRPartitionTableWriter writer;
  writer.setMBRPartitionTable(table.get());
  writer.setOutputStream(five.stream.get());
  tavo::CError error = writeError(writer);
  EXPECT_EQ(error.getMessage(), "Too many partitions in partition table. MBR cannot be written.");
  EXPECT_EQ(error.getCode(), -1);
  EXPECT_EQ(error.getProps().getCount(), 0u);
  EXPECT_EQ(five.bytes.getUsed(), 0u);
}

// The sector goes out in one write, so a device failing anywhere in it leaves no part of it written.
TEST(MBRWriter, StreamErrorPassesThroughWithNothingPartlyWritten) {
  tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0x1E2));
  table->add(mbrPartition(2048, 4096, 0x07, true));
  // The failing offsets are the first byte, the first signature byte, the first entry and both
  // closing bytes. A writer that sent the sector in pieces would leave some bytes behind for the
  // later ones.
  for (std::uint64_t failingByte : {0u, 440u, 446u, 510u, 511u}) {
    SCOPED_TRACE(failingByte);
    tavo::P<quarn_test::CFailingStream> stream(
        new quarn_test::CFailingStream(tavo::TBuffer<unsigned char>(), failingByte));
    CMBRPartitionTableWriter writer;
    writer.setMBRPartitionTable(table.get());
    writer.setOutputStream(stream.get());
    EXPECT_EQ(writeError(writer).getMessage(), quarn_test::CFailingStream::kFailureMessage);
    EXPECT_EQ(stream->getBytes().getUsed(), 0u);
    EXPECT_EQ(stream->getFailures(), 1);
  }
}

TEST(MBRWriter, PartitionsBeyondThe32BitFieldsAreRefusedWithoutWriting) {
  struct RangeCase {
    std::uint64_t start;
    std::uint64_t length;
    bool fits;
  };
  // Start and length must each fit 32 bits, and so must the last block, start + length - 1. With
  // length 0xFFFFFFFF, start 1 ends at block 0xFFFFFFFF and fits, but start 2 ends one past it. In
  // the last two rows start + length wraps to 0 in 64 bits, so a test of the sum alone would let
  // them through.
  const RangeCase cases[] = {
      {0xFFFFFFFF, 1, true},          {0, 0xFFFFFFFF, true},          {1, 0xFFFFFFFF, true},
      {0x100000000ull, 1, false},     {0, 0x100000000ull, false},     {0xFFFFFFFF, 2, false},
      {2, 0xFFFFFFFF, false},         {~0ull, 1, false},              {1, ~0ull, false},
  };
  for (const RangeCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.start) + " + " + std::to_string(row.length));
    tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0));
    // A partition that fits comes first, so the refusal must be decided before the entry of an
    // earlier partition goes out.
    table->add(mbrPartition(2048, 1000));
    table->add(mbrPartition(row.start, row.length));
    Written out;
    CMBRPartitionTableWriter writer;
    writer.setMBRPartitionTable(table.get());
    writer.setOutputStream(out.stream.get());
    if (row.fits) {
      writer.write();
      EXPECT_EQ(out.bytes.getUsed(), 512u);
      continue;
    }
    tavo::CError error = writeError(writer);
    EXPECT_EQ(error.getMessage().toUTF8(), "Partition at block " + std::to_string(row.start) + " of " +
                                      std::to_string(row.length) +
                                      " blocks does not fit the 32-bit fields of an MBR entry. MBR cannot be "
                                      "written.");
    EXPECT_EQ(out.bytes.getUsed(), 0u);
  }
}

TEST(MBRWriter, WriteNeedsATableAndAStream) {
  tavo::TBuffer<unsigned char> bytes;
  tavo::P<tavo::CBufferStream> stream(new tavo::CBufferStream(bytes, 2.0));
  CMBRPartitionTableWriter writer;
  // With neither set, the missing table is the one reported, and setting a stream does not change
  // that: the table is checked first.
  EXPECT_EQ(writeError(writer).getMessage(), "No MBR partition table set. MBR cannot be written.");
  writer.setOutputStream(stream.get());
  EXPECT_EQ(writeError(writer).getMessage(), "No MBR partition table set. MBR cannot be written.");
  tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0));
  writer.setMBRPartitionTable(table.get());
  // The setter takes null and drops the stream set before; the error comes from write().
  writer.setOutputStream(nullptr);
  EXPECT_EQ(writeError(writer).getMessage(), "No output stream set. MBR cannot be written.");
  EXPECT_EQ(bytes.getUsed(), 0u);
}

// The writer keeps what it is given, so an object that new did not make is refused under the setter's name and
// leaves what was set before; a P is taken as it is.
TEST(MBRWriter, AnObjectNotMadeWithNewIsRefusedByTheSetterThatWouldKeepIt) {
  Written out;
  CMBRPartitionTableWriter writer;
  writer.setOutputStream(out.stream.get());
  writer.setMBRPartitionTable(tavo::make<CMBRPartitionTable>(0));
  tavo::TBuffer<unsigned char> bytes;
  tavo::CBufferStream streamOnStack(bytes, 2.0);
  CMBRPartitionTable tableOnStack(0);
  const std::pair<const char*, std::function<void()>> refusals[] = {
      {"CMBRPartitionTableWriter::setOutputStream", [&] { writer.setOutputStream(&streamOnStack); }},
      {"CMBRPartitionTableWriter::setMBRPartitionTable", [&] { writer.setMBRPartitionTable(&tableOnStack); }},
  };
  for (const auto& [setter, call] : refusals) {
    SCOPED_TRACE(setter);
    try {
      call();
      ADD_FAILURE() << "kept";
    } catch (const tavo::CInvalidArgError& error) {
      EXPECT_EQ(error.getFunctionName(), setter);
      EXPECT_NE(error.getMessage().toUTF8().find("not made with new"), std::string::npos) << error.getMessage();
    }
  }
  // The refused calls changed nothing, so the sector goes to the stream set at the start and the
  // buffer of the stream on the stack stays empty.
  writer.write();
  EXPECT_EQ(out.bytes.getUsed(), 512u);
  EXPECT_EQ(bytes.getUsed(), 0u);
  // A count of 0 shows that the refused call kept no reference to the object on the stack.
  EXPECT_EQ(streamOnStack.getRefCount(), 0);

  tavo::P<tavo::IOutStream> held = out.stream;
  writer.setOutputStream(held);
  // The three references are out.stream, held and the writer's own. The writer already had this
  // stream, so setting it again must release the earlier reference.
  EXPECT_EQ(out.stream->getRefCount(), 3);
  // An empty P clears the stream just as a null pointer does, and the next write fails.
  writer.setOutputStream(tavo::P<tavo::IOutStream>());
  EXPECT_THROW(writer.write(), tavo::CError);
}

TEST(MBRWriter, EachWriteWritesAtTheStreamPositionAndCopiesShareTableAndStream) {
  tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0xAB));
  Written out;
  // Starting at 512 on an empty buffer leaves a gap that reads as zeros, which is why byte 511 is
  // 0x00 below.
  out.stream->setPosition(512);
  CMBRPartitionTableWriter writer;
  writer.setMBRPartitionTable(table.get());
  writer.setOutputStream(out.stream.get());
  writer.write();
  CMBRPartitionTableWriter copy(writer);
  // The copy writes to the same stream, which now stands at 1024, so its sector follows the first
  // and the total is 512 + 2 * 512 = 1536.
  copy.write();
  ASSERT_EQ(out.bytes.getUsed(), 1536u);
  EXPECT_EQ(out.bytes.getData()[511], 0x00);
  EXPECT_EQ(out.bytes.getData()[512 + 511], 0xAA);
  EXPECT_EQ(out.bytes.getData()[1024 + 440], 0xAB);
}

TEST(MBRWriter, WrittenSectorParsesBackToTheSamePartitions) {
  tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(0xC0FFEE11));
  // The four partitions adjoin each other and cover the 32-bit block range: the third ends at
  // block 0xFFFFFFFE and the fourth is the one block after it.
  table->add(mbrPartition(0, 63, 0x0C, true));
  table->add(mbrPartition(63, 2000000, 0x1C));
  table->add(mbrPartition(2000063, 0xFFFFFFFFull - 2000063, 0x0F));
  table->add(mbrPartition(0xFFFFFFFF, 1, 0x83));
  Written out;
  write(table.get(), out);
  // Both results start with values other than those expected, so the checks fail if the parser
  // leaves them unset.
  int accepted = 0;
  bool protective = true;
  tavo::P<CMBRPartitionTable> parsed = quarn::parseMBRSector(out.bytes.getData(), 512, accepted, protective);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->getSignature(), 0xC0FFEE11u);
  EXPECT_EQ(accepted, 4);
  EXPECT_FALSE(protective);
  std::vector<tavo::P<CMBRPartition>> original = quarn_test::partitionsOf<CMBRPartition>(*table);
  std::vector<tavo::P<CMBRPartition>> read = quarn_test::partitionsOf<CMBRPartition>(*parsed);
  ASSERT_EQ(read.size(), original.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i]->getStart(), original[i]->getStart());
    EXPECT_EQ(read[i]->getLength(), original[i]->getLength());
    EXPECT_EQ(read[i]->getMBRType(), original[i]->getMBRType());
    EXPECT_EQ(read[i]->isBootPartition(), original[i]->isBootPartition());
  }
}

}  // namespace
