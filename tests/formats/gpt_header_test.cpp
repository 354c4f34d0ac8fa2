// CGPTHeader: loading with the stream's granule, the header CRC over the declared size, and validity.
#include "support/aligned_stream.h"
#include "support/failing_stream.h"
#include "support/sector_builder.h"

#include <quarn/gpt.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using quarn::CGPTHeader;
using quarn_test::Bytes;
using quarn_test::CAlignedTestStream;
using quarn_test::GptHeaderFields;

// The bytes of currentLBA and otherLBA all differ, so a swapped byte order or a mixed-up field
// shows. entryCount and entrySize lie above 0x7FFFFFFF and would turn negative if read as signed.
// The header size and CRC are left to the builder, which keeps the header valid.
GptHeaderFields distinctFields() {
  GptHeaderFields fields;
  fields.revision = 0x00010000;
  fields.currentLBA = 0x0102030405060708ull;
  fields.otherLBA = 0x1112131415161718ull;
  fields.firstUsableLBA = 34;
  fields.lastUsableLBA = 0xFFFFFFFFFFFFFFDEull;
  fields.diskGUID = tavo::CUniqueID::fromString("C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  fields.entryArrayStartLBA = 0x8000000000000002ull;
  fields.entryCount = 0xFFFFFFFE;
  fields.entrySize = 0x80000080;
  fields.entryArrayCRC = 0xDEADBEEF;
  return fields;
}

tavo::TBuffer<unsigned char> bufferOf(const GptHeaderFields& fields, std::size_t byteCount = 512) {
  return quarn_test::toBuffer(fields.bytes(byteCount));
}

// Uses the granule as the alignment too. The stream is gone on return, so the header must own the
// bytes that its getters read.
CGPTHeader loaded(const Bytes& bytes, int granule = 512) {
  CAlignedTestStream stream(quarn_test::toBuffer(bytes), granule, granule);
  CGPTHeader header;
  header.load(stream);
  return header;
}

TEST(GPTHeader, DefaultIsInvalidAndAllZero) {
  CGPTHeader header;
  // The signature is what fails here: a declared size of 0 gives a computed CRC of 0, which equals
  // the stored zero.
  EXPECT_FALSE(header.isOK());
  // Even an unloaded header has 92 bytes, enough for the fixed fields, so the getters below have
  // something to read.
  EXPECT_EQ(header.getBuffer().getUsed(), 92u);
  EXPECT_EQ(header.getCurrentLBA(), 0u);
  EXPECT_EQ(header.getOtherLBA(), 0u);
  EXPECT_EQ(header.getFirstUsableLBA(), 0u);
  EXPECT_EQ(header.getLastUsableLBA(), 0u);
  EXPECT_TRUE(header.getDiskID().isZero());
  EXPECT_EQ(header.getEntryArrayStartLBA(), 0u);
  EXPECT_EQ(header.getEntryCount(), 0u);
  EXPECT_EQ(header.getEntrySize(), 0u);
  EXPECT_EQ(header.getEntryArrayCRC(), 0u);
  EXPECT_EQ(header.getRevision(), 0u);
}

TEST(GPTHeader, GettersDecodeEveryFieldLittleEndian) {
  GptHeaderFields fields = distinctFields();
  CGPTHeader header = loaded(fields.bytes());
  EXPECT_TRUE(header.isOK());
  EXPECT_EQ(header.getRevision(), fields.revision);
  EXPECT_EQ(header.getCurrentLBA(), fields.currentLBA);
  EXPECT_EQ(header.getOtherLBA(), fields.otherLBA);
  EXPECT_EQ(header.getFirstUsableLBA(), fields.firstUsableLBA);
  EXPECT_EQ(header.getLastUsableLBA(), fields.lastUsableLBA);
  EXPECT_EQ(header.getDiskID(), fields.diskGUID);
  EXPECT_EQ(header.getEntryArrayStartLBA(), fields.entryArrayStartLBA);
  EXPECT_EQ(header.getEntryCount(), fields.entryCount);
  EXPECT_EQ(header.getEntrySize(), fields.entrySize);
  EXPECT_EQ(header.getEntryArrayCRC(), fields.entryArrayCRC);
}

// One declared header size and what load must do with it. readSizes lists the expected reads in
// order, so it checks the number of reads as well as their lengths.
struct LoadCase {
  std::uint32_t headerSize;
  int granule;
  std::vector<std::size_t> readSizes;
  bool valid;
};

// The header is built with a correct CRC over its declared size wherever that size fits the bytes on disk.
TEST(GPTHeader, LoadReadsTheDeclaredSizeWithinTheBound) {
  // The first read asks for 92 bytes rounded up to the granule; a second fetches what is still
  // lacking, rounded likewise. For 600 with granule 512, 88 bytes remain after the first 512 and
  // become another 512. With granule 1, 4096 - 92 leaves 4004. The bound is 65536 bytes in total:
  // 512 + 65024. A size below 92 does not shorten the first read.
  const LoadCase cases[] = {
      {92, 512, {512}, true},
      {92, 1, {92}, true},
      {80, 512, {512}, true},
      {512, 512, {512}, true},
      {600, 512, {512, 512}, true},
      {4096, 1, {92, 4004}, true},
      {4096, 4096, {4096}, true},
      {65536, 512, {512, 65024}, true},
      // Beyond the bound: read up to it, and the CRC cannot cover the header.
      {65537, 512, {512, 65024}, false},
      {0x7FFFFFFF, 512, {512, 65024}, false},
      // Negative as a signed size: nothing more is read.
      {0x80000000, 512, {512}, false},
      {0xFFFFFFFF, 512, {512}, false},
  };
  for (const LoadCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.headerSize) + " with granule " + std::to_string(row.granule));
    GptHeaderFields fields;
    fields.headerSize = row.headerSize;
    if (!row.valid) {
      // The CRC it computes for a size it cannot cover: even so the header is not valid.
      fields.headerCRC = 0;
    }
    // The image is twice as long as the 65536-byte bound, so a read that stops there was stopped
    // by load and not by the end of the data.
    Bytes bytes = fields.bytes(128 * 1024);
    CAlignedTestStream stream(quarn_test::toBuffer(bytes), row.granule, row.granule);
    CGPTHeader header;
    header.load(stream);
    std::vector<std::size_t> sizes;
    for (const CAlignedTestStream::Read& read : stream.getReads()) {
      sizes.push_back(read.size);
    }
    EXPECT_EQ(sizes, row.readSizes);
    EXPECT_TRUE(stream.allReadsAligned());
    std::size_t total = 0;
    for (std::size_t size : sizes) {
      total += size;
    }
    // Must hold before the memcmp below means anything, as that compares total bytes from the
    // header's buffer.
    EXPECT_EQ(header.getBuffer().getUsed(), total);
    EXPECT_EQ(std::memcmp(header.getBuffer().getData(), bytes.data(), total), 0);
    EXPECT_EQ(header.isOK(), row.valid);
  }
}

// A header taken from its block, already read, is the one load reads there; one whose declared size runs past the
// block is left to load.
TEST(GPTHeader, LoadFromBlockAgreesWithLoadWhenTheBlockHoldsTheHeader) {
  // 512 just fits the block and 513 is the first size that does not. 0x80000000 is negative as a
  // signed size, so nothing is wanted beyond the first block and it counts as held, although the
  // header is not valid.
  const std::uint32_t sizes[] = {92, 80, 0, 512, 513, 600, 65537, 0x80000000};
  for (std::uint32_t headerSize : sizes) {
    SCOPED_TRACE(headerSize);
    GptHeaderFields fields = distinctFields();
    fields.headerSize = headerSize;
    // 1024 bytes let the stream version read the second block that sizes 513 and 600 need, while
    // loadFromBlock is told of the first 512 only.
    Bytes bytes = fields.bytes(1024);
    CGPTHeader fromStream = loaded(bytes);
    CGPTHeader fromBlock;
    const bool held = headerSize <= 512 || headerSize >= 0x80000000;
    ASSERT_EQ(fromBlock.loadFromBlock(bytes.data(), 512), held);
    if (!held) {
      // A refused block leaves the header as constructed: 92 bytes and not valid. The caller can
      // still use load on the same object.
      EXPECT_EQ(fromBlock.getBuffer().getUsed(), 92u);
      EXPECT_FALSE(fromBlock.isOK());
      continue;
    }
    EXPECT_EQ(fromBlock.isOK(), fromStream.isOK());
    // Compares the fixed fields and not the buffer lengths; the two ways of loading need only
    // agree on the header itself.
    EXPECT_EQ(std::memcmp(&fromBlock.getRaw(), &fromStream.getRaw(), sizeof(CGPTHeader::Raw)), 0);
  }
}

TEST(GPTHeader, LoadReplacesTheBytesOfAnEarlierLoad) {
  GptHeaderFields large;
  large.headerSize = 600;
  GptHeaderFields small = distinctFields();
  // The first header declares 600 bytes, which load rounds up to two blocks of 512. The second
  // header therefore has to start at byte 1024, where the first load leaves the stream.
  Bytes disk = large.bytes(1024);
  Bytes second = small.bytes(512);
  disk.insert(disk.end(), second.begin(), second.end());
  CAlignedTestStream stream(quarn_test::toBuffer(disk), 512, 512);
  CGPTHeader header;
  header.load(stream);
  EXPECT_EQ(header.getBuffer().getUsed(), 1024u);
  header.load(stream);
  EXPECT_EQ(header.getBuffer().getUsed(), 512u);
  // This value is set in the second header only, so it proves that the getters no longer see the
  // first one.
  EXPECT_EQ(header.getEntryArrayCRC(), 0xDEADBEEFu);
  EXPECT_TRUE(header.isOK());
}

// A failing device, in the first read or in the read of a longer header's rest, leaves the header of the last
// good load.
TEST(GPTHeader, StreamErrorPassesThroughAndKeepsTheEarlierHeader) {
  struct FailureCase {
    std::uint32_t headerSize;
    std::uint64_t failingByte;
  };
  Bytes earlier = distinctFields().bytes();
  // Bytes 0 and 91 are the ends of the first 92 bytes, so the first read fails. Byte 599 is the
  // last of a 600-byte header and is met only after the first read has succeeded, when load
  // already holds part of the new header.
  for (FailureCase row : {FailureCase{92, 0}, FailureCase{92, 91}, FailureCase{600, 599}}) {
    SCOPED_TRACE(std::to_string(row.headerSize) + " failing at " + std::to_string(row.failingByte));
    // Each row starts from a header that has been loaded successfully, so that there is an earlier
    // state to lose.
    CGPTHeader header = loaded(earlier);
    GptHeaderFields fields;
    fields.headerSize = row.headerSize;
    quarn_test::CFailingStream failing(bufferOf(fields, 1024), row.failingByte);
    EXPECT_EQ(quarn_test::thrownMessage([&] { header.load(failing); }), quarn_test::CFailingStream::kFailureMessage);
    // Guards the memcmp of 512 bytes that follows.
    ASSERT_EQ(header.getBuffer().getUsed(), 512u);
    EXPECT_EQ(std::memcmp(header.getBuffer().getData(), earlier.data(), 512), 0);
  }
}

TEST(GPTHeader, CRCCoversTheDeclaredSizeWithTheCRCFieldAsZero) {
  struct CRCCase {
    std::uint32_t headerSize;
    std::size_t bufferBytes;
  };
  // The size field sits at bytes 12 to 15 and the CRC field at 16 to 19. A declared size of 18
  // ends inside the CRC field, so only two of its bytes count, as zeros; 12 ends before both
  // fields. Clearing the CRC field must not reach past the declared size in either case.
  for (CRCCase row : {CRCCase{92, 92}, CRCCase{92, 512}, CRCCase{600, 1024}, CRCCase{18, 92}, CRCCase{12, 92},
                      CRCCase{512, 512}}) {
    SCOPED_TRACE(row.headerSize);
    GptHeaderFields fields = distinctFields();
    fields.headerSize = row.headerSize;
    // A stored CRC other than zero, so that forgetting to treat the field as zero changes the
    // result.
    fields.headerCRC = 0x12345678;
    Bytes bytes = fields.bytes(row.bufferBytes);
    Bytes zeroed = bytes;
    // Builds the expected input by clearing the four CRC bytes in a copy. The smallest buffer has
    // 92 bytes, so the write stays inside it.
    std::memset(zeroed.data() + 16, 0, 4);
    EXPECT_EQ(CGPTHeader::calcHeaderCRC(quarn_test::toBuffer(bytes)),
              quarn_test::crc32Of(zeroed.data(), row.headerSize));
  }
}

TEST(GPTHeader, CRCIsZeroForSizesItCannotCover) {
  GptHeaderFields fields;
  // 93 + 512 is 605, more than the 512 bytes in the buffer. The last two sizes are negative as
  // signed numbers and must not reach the CRC loop as huge lengths.
  for (std::uint32_t headerSize : {0u, 93u + 512u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(headerSize);
    fields.headerSize = headerSize;
    EXPECT_EQ(CGPTHeader::calcHeaderCRC(bufferOf(fields)), 0u);
  }
  // Too short to hold the size field at all.
  EXPECT_EQ(CGPTHeader::calcHeaderCRC(tavo::TBuffer<unsigned char>(15, -1)), 0u);
  EXPECT_EQ(CGPTHeader::calcHeaderCRC(tavo::TBuffer<unsigned char>()), 0u);
}

TEST(GPTHeader, HeaderSizeZeroWithStoredCRCZeroIsValid) {
  GptHeaderFields fields;
  fields.headerSize = 0;
  fields.headerCRC = 0;
  // The CRC computed for size 0 is 0 and equals the stored one, so the signature alone decides.
  // With 1 stored, the same header fails.
  EXPECT_TRUE(loaded(fields.bytes()).isOK());
  fields.headerCRC = 1;
  EXPECT_FALSE(loaded(fields.bytes()).isOK());
}

TEST(GPTHeader, CRCDependsOnDeclaredBytesOnlyAndLeavesTheBufferAlone) {
  GptHeaderFields fields = distinctFields();
  tavo::TBuffer<unsigned char> buffer = bufferOf(fields);
  // A snapshot taken before the calculation, to show that the CRC field is not cleared in the
  // caller's buffer.
  Bytes before(buffer.getData(), buffer.getData() + buffer.getUsed());
  unsigned int crc = CGPTHeader::calcHeaderCRC(buffer);
  EXPECT_EQ(Bytes(buffer.getData(), buffer.getData() + buffer.getUsed()), before);

  buffer.getData()[16] ^= 0xFF;  // the stored CRC
  EXPECT_EQ(CGPTHeader::calcHeaderCRC(buffer), crc);
  buffer.getData()[200] ^= 0xFF;  // beyond the declared 92 bytes
  EXPECT_EQ(CGPTHeader::calcHeaderCRC(buffer), crc);
  // The changes add up, but the two before this one lie outside what the CRC counts. A CRC-32
  // detects every change confined to one byte, so the inequality cannot fail by chance.
  buffer.getData()[21] ^= 0xFF;  // reserved, inside the declared size
  EXPECT_NE(CGPTHeader::calcHeaderCRC(buffer), crc);
}

TEST(GPTHeader, ValidityNeedsSignatureAndCRCOnly) {
  GptHeaderFields revisionZero;
  // None of these three values makes the header invalid, so code that goes on to use the entry
  // count and size must check them itself.
  revisionZero.revision = 0;
  revisionZero.entrySize = 0;
  revisionZero.entryCount = 0xFFFFFFFF;
  EXPECT_TRUE(loaded(revisionZero.bytes()).isOK());

  GptHeaderFields wrongSignature;
  // The builder computes the CRC over the altered signature, so the signature is the only reason
  // for this refusal.
  wrongSignature.signature[7] = 'S';
  EXPECT_FALSE(loaded(wrongSignature.bytes()).isOK());

  Bytes wrongCRC = GptHeaderFields().bytes();
  // Flips the stored CRC after the header was built; flipping the field earlier would just have
  // made the builder store another value.
  wrongCRC[16] ^= 1;
  EXPECT_FALSE(loaded(wrongCRC).isOK());
}

TEST(GPTHeader, EntryArrayCRCCoversEveryUsedByte) {
  const std::string check = "123456789";
  tavo::TBuffer<unsigned char> buffer(check.size(), -1);
  std::memcpy(buffer.getData(), check.data(), check.size());
  // 0xCBF43926 is the well-known check value of CRC-32 for the text "123456789". An implementation
  // with another polynomial, initial value or final inversion gives a different number.
  EXPECT_EQ(CGPTHeader::calcEntryArrayCRC(buffer), 0xCBF43926u);
  EXPECT_EQ(CGPTHeader::calcEntryArrayCRC(tavo::TBuffer<unsigned char>()), 0u);
}

TEST(GPTHeader, CopiesAndMovesCopyTheBytes) {
  // A move copies the bytes, so it allocates and may fail like a copy.
  static_assert(!std::is_nothrow_move_constructible<CGPTHeader>::value, "a copying move may throw");
  static_assert(!std::is_nothrow_move_assignable<CGPTHeader>::value, "a copying move may throw");
  CGPTHeader header = loaded(distinctFields().bytes());
  CGPTHeader copy(header);
  // Changes the lowest byte of the count in the copy; the source must still show 0xFFFFFFFE.
  copy.getRaw().entryCount[0] ^= 1;
  EXPECT_EQ(header.getEntryCount(), 0xFFFFFFFEu);
  EXPECT_NE(copy.getBuffer().getData(), header.getBuffer().getData());
  CGPTHeader moved(std::move(header));
  EXPECT_TRUE(moved.isOK());
  // The moved-from header still has bytes behind its getters.
  EXPECT_EQ(header.getBuffer().getUsed(), 512u);  // NOLINT(bugprone-use-after-move)
  // The target starts with 92 bytes and receives 512, so the assignment has to replace the
  // buffer's size as well as its content.
  CGPTHeader assigned;
  assigned = moved;
  EXPECT_TRUE(assigned.isOK());
}

}  // namespace
