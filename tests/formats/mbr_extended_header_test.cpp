// CMBRExtendedPartitionHeader: one extended boot record loaded from a stream and decoded.
#include "support/aligned_stream.h"
#include "support/failing_stream.h"
#include "support/sector_builder.h"

#include <quarn/mbr.h>

#include <tavo/errors.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using quarn::CMBRExtendedPartitionHeader;
using quarn_test::Bytes;
using quarn_test::CAlignedTestStream;
using quarn_test::MbrSector;

// Loads one extended boot record from a stream into a header object and checks the fields decoded
// from its 512 raw bytes. The tests that load share the record built here: its first entry
// describes the partition and its second gives the offset of the next record. A load stores the
// sector before it judges the signature, so a bad signature leaves the new bytes in place, while a
// failed read leaves the old ones. The getters decode the stored bytes, so they follow whatever
// getRaw holds.
MbrSector extendedBootRecord() {
  MbrSector record;
  record.entries[0] = quarn_test::usedMbrEntry(0x83, 63, 409600, true);
  // 409663 is 63 + 409600, the first block after the partition of the first entry.
  record.entries[1] = quarn_test::usedMbrEntry(0x05, 409663, 204800);
  // Entries three and four are not part of the record's meaning.
  record.entries[2] = quarn_test::usedMbrEntry(0x07, 7, 7);
  return record;
}

TEST(MBRExtendedHeader, DefaultIsAllZero) {
  CMBRExtendedPartitionHeader header;
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&header.getRaw());
  EXPECT_EQ(Bytes(raw, raw + 512), Bytes(512, 0));
  EXPECT_EQ(header.getHeaderSignature(), 0);
  EXPECT_EQ(header.getPartitionSizeBlocks(), 0u);
}

TEST(MBRExtendedHeader, LoadsTheRecordAtTheStreamPositionInOneGranuleRoundedRead) {
  // The filler is not zero and carries no valid signature, so a load that ignored the stream
  // position would throw instead of finding a record.
  Bytes disk(8192, 0xCC);
  Bytes record = extendedBootRecord().bytes();
  std::copy(record.begin(), record.end(), disk.begin() + 4096);
  CAlignedTestStream stream(quarn_test::toBuffer(disk), 4096, 4096);
  stream.setPosition(4096);
  CMBRExtendedPartitionHeader header;
  header.load(stream);

  EXPECT_EQ(header.getBootIndicator(), 0x80);
  EXPECT_EQ(header.getPartitionType(), 0x83);
  EXPECT_EQ(header.getPartitionOffsetBlocks(), 63u);
  EXPECT_EQ(header.getPartitionSizeBlocks(), 409600u);
  EXPECT_EQ(header.getNextPartitionHeaderOffsetBlocks(), 409663u);
  EXPECT_EQ(header.getHeaderSignature(), 0xAA55);
  EXPECT_EQ(std::memcmp(&header.getRaw(), record.data(), 512), 0);
  ASSERT_EQ(stream.getReads().size(), 1u);
  EXPECT_EQ(stream.getReads()[0].position, 4096u);
  // The record needs 512 bytes, but the request is rounded up to the 4096-byte granule.
  EXPECT_EQ(stream.getReads()[0].size, 4096u);
  EXPECT_TRUE(stream.allReadsAligned());
}

TEST(MBRExtendedHeader, WrongSignatureThrowsAndKeepsTheSector) {
  MbrSector record = extendedBootRecord();
  record.bootSignature = false;
  Bytes bytes = record.bytes();
  // Half of the signature is right: 0xAA55 is stored low byte first, so a check of byte 510 alone
  // would accept this sector.
  bytes[510] = 0x55;
  CAlignedTestStream stream(quarn_test::toBuffer(bytes));
  CMBRExtendedPartitionHeader header;
  try {
    header.load(stream);
    FAIL() << "no error";
  } catch (const tavo::CError& error) {
    EXPECT_EQ(error.getMessage(), "Error reading MBR extended partition header. Invalid header signature.");
    EXPECT_EQ(error.getCode(), -1);
    EXPECT_EQ(error.getProps().getCount(), 0u);
  }
  EXPECT_EQ(std::memcmp(&header.getRaw(), bytes.data(), 512), 0);
  EXPECT_EQ(header.getPartitionType(), 0x83);
}

// A failing device leaves the record of the last good load: nothing of the failed read is copied in.
TEST(MBRExtendedHeader, StreamErrorPassesThroughAndKeepsTheEarlierRecord) {
  Bytes record = extendedBootRecord().bytes();
  for (std::uint64_t failingByte : {0u, 446u, 511u}) {
    SCOPED_TRACE(failingByte);
    CAlignedTestStream good(quarn_test::toBuffer(record));
    CMBRExtendedPartitionHeader header;
    header.load(good);
    // A sector without the record's entries makes even a partial copy show up in the comparison
    // below.
    Bytes other = MbrSector().bytes();
    quarn_test::CFailingStream failing(quarn_test::toBuffer(other), failingByte);
    EXPECT_EQ(quarn_test::thrownMessage([&] { header.load(failing); }), quarn_test::CFailingStream::kFailureMessage);
    EXPECT_EQ(std::memcmp(&header.getRaw(), record.data(), 512), 0);
  }
}

TEST(MBRExtendedHeader, CopiesHoldTheirOwnBytes) {
  CAlignedTestStream stream(quarn_test::toBuffer(extendedBootRecord().bytes()));
  CMBRExtendedPartitionHeader header;
  header.load(stream);
  CMBRExtendedPartitionHeader copy(header);
  // Byte 4 of an entry is its type. Changing it through the copy must not reach the header it was
  // copied from.
  copy.getRaw().partitionEntries[0][4] = 0x07;
  EXPECT_EQ(header.getPartitionType(), 0x83);
  EXPECT_EQ(copy.getPartitionType(), 0x07);
  CMBRExtendedPartitionHeader assigned;
  assigned = header;
  EXPECT_EQ(assigned.getPartitionSizeBlocks(), 409600u);
}

}  // namespace
