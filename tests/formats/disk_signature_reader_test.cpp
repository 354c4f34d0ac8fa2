// CDiskSignatureReader: the MBR signature or GPT disk GUID taken in place, with reads rounded to the granule.
#include "support/aligned_stream.h"
#include "support/failing_stream.h"
#include "support/sector_builder.h"
#include "support/tool_image.h"

#include <quarn/disk_signature.h>

#include <tavo/errors.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <type_traits>

namespace {

using quarn::CDiskSignatureReader;
using quarn::CPartition;
using quarn_test::Bytes;
using quarn_test::CAlignedTestStream;

// Builds the first blocks of a disk in memory and checks which identifier the signature reader
// takes from them, how much it reads and what it refuses. Most tests wrap those bytes in a stream
// that records its reads, construct a reader for one format and block size, then look at both the
// values and the recorded reads. Block 0 carries an MBR signature and block 1 a GPT disk GUID on
// the same disk, so a value taken for the wrong format shows up. Other tests use a failing stream,
// or a real file for the path constructor.
const tavo::CUniqueID kDiskGUID = tavo::CUniqueID::fromString("8D1B2F4A-51C3-4E6A-9F00-7B2C1D0E5A36");

// Block 0 with an MBR signature, block 1 with a GPT header whose signature and CRC are both wrong.
Bytes diskStart(std::size_t blockSize, std::uint32_t mbrSignature) {
  quarn_test::MbrSector mbr;
  mbr.diskSignature = mbrSignature;
  Bytes bytes = mbr.bytes(blockSize);
  quarn_test::GptHeaderFields header;
  header.signature[0] = 'X';
  header.headerCRC = 0xBAD;
  header.diskGUID = kDiskGUID;
  Bytes block1 = header.bytes(blockSize);
  bytes.insert(bytes.end(), block1.begin(), block1.end());
  // The filler leaves room for reads rounded up past the two blocks: 18432 bytes in all for
  // 512-byte blocks. It is not zero, so a value taken from beyond the headers would not pass for
  // an unset one.
  bytes.resize(4 * blockSize + 16384, 0xEE);
  return bytes;
}

TEST(DiskSignatureReader, MBRSignatureAsLowerCaseHexWithoutLeadingZeros) {
  struct SignatureCase {
    std::uint32_t signature;
    const char* text;
  };
  // 0x1E2 would be 000001e2 at full width, so it shows the zeros being dropped, while 0 must still
  // leave one digit.
  for (SignatureCase row : {SignatureCase{0x1E2, "1e2"}, SignatureCase{0, "0"},
                            SignatureCase{0xDEADBEEF, "deadbeef"}}) {
    SCOPED_TRACE(row.text);
    CAlignedTestStream stream(quarn_test::toBuffer(diskStart(512, row.signature)));
    CDiskSignatureReader reader(stream, CPartition::FORMAT_MBR, 512);
    EXPECT_EQ(reader.getMBRSignature(), row.signature);
    EXPECT_EQ(reader.getDiskSignatureString(), row.text);
    // Block 1 does hold a GUID here, so zero means the reader left it alone for the MBR format.
    EXPECT_TRUE(reader.getGPTDiskID().isZero());
  }
}

TEST(DiskSignatureReader, GPTDiskGUIDIsTakenFromAnInvalidHeaderToo) {
  CAlignedTestStream stream(quarn_test::toBuffer(diskStart(512, 0x1E2)));
  CDiskSignatureReader reader(stream, CPartition::FORMAT_GPT, 512);
  EXPECT_EQ(reader.getGPTDiskID(), kDiskGUID);
  EXPECT_EQ(reader.getDiskSignatureString(), kDiskGUID.toString());
  // The reverse of the MBR case: block 0 holds 0x1E2, yet a GPT reader reports no MBR signature.
  EXPECT_EQ(reader.getMBRSignature(), 0u);
}

TEST(DiskSignatureReader, ReadsTheFirstBlocksRoundedUpToTheGranule) {
  struct ReadCase {
    int blockSize;
    int granule;
    CPartition::PartitionFormat format;
    std::size_t readBytes;
  };
  // MBR needs one block and GPT two, rounded up to whole granules. Two blocks of 520 bytes are
  // 1040 bytes, which takes three granules of 512, or 1536; two blocks of 512 fit in a single
  // granule of 4096.
  const ReadCase cases[] = {
      {512, 1, CPartition::FORMAT_MBR, 512},     {512, 1, CPartition::FORMAT_GPT, 1024},
      {512, 4096, CPartition::FORMAT_MBR, 4096}, {512, 4096, CPartition::FORMAT_GPT, 4096},
      {4096, 512, CPartition::FORMAT_MBR, 4096}, {4096, 512, CPartition::FORMAT_GPT, 8192},
      {520, 512, CPartition::FORMAT_GPT, 1536},
  };
  for (const ReadCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.blockSize) + " / " + std::to_string(row.granule) + " / " +
                 std::to_string(row.format));
    std::size_t blockSize = static_cast<std::size_t>(row.blockSize);
    CAlignedTestStream stream(quarn_test::toBuffer(diskStart(blockSize, 0x1E2)), row.granule, row.granule);
    CDiskSignatureReader reader(stream, row.format, row.blockSize);
    // An assertion that ends the test, because the lines below index the first read. It also
    // requires both GPT blocks to arrive in one read.
    ASSERT_EQ(stream.getReads().size(), 1u);
    EXPECT_EQ(stream.getReads()[0].position, 0u);
    EXPECT_EQ(stream.getReads()[0].size, row.readBytes);
    EXPECT_TRUE(stream.allReadsAligned());
    if (row.format == CPartition::FORMAT_GPT) {
      EXPECT_EQ(reader.getGPTDiskID(), kDiskGUID);
    } else {
      EXPECT_EQ(reader.getMBRSignature(), 0x1E2u);
    }
  }
}

TEST(DiskSignatureReader, UnsupportedFormatIsRefusedBeforeReading) {
  CAlignedTestStream stream(quarn_test::toBuffer(diskStart(512, 1)));
  try {
    CDiskSignatureReader reader(stream, static_cast<CPartition::PartitionFormat>(2), 512);
    FAIL() << "no error";
  } catch (const tavo::CInvalidArgError& error) {
    EXPECT_EQ(error.getFunctionName(), "CDiskSignatureReader::construct");
    EXPECT_EQ(error.getMessage(), "Unsupported partitionTableFormat: 2");
    // The refused format appears only in the message; a refused block size, in the next test, is
    // carried as a property instead.
    EXPECT_EQ(error.getProps().getCount(), 0u);
  }
  EXPECT_TRUE(stream.getReads().empty());
}

TEST(DiskSignatureReader, BlockSizesOutsideTheBoundAreRefusedBeforeReading) {
  // 511 and 65537 lie just outside the range from 512 bytes to 64 KiB, and 0x7FFFFFFF is the
  // largest 32-bit int.
  for (int blockSize : {0, -512, 1, 256, 511, 64 * 1024 + 1, 0x7FFFFFFF}) {
    SCOPED_TRACE(blockSize);
    CAlignedTestStream stream(quarn_test::toBuffer(diskStart(512, 1)));
    try {
      CDiskSignatureReader reader(stream, CPartition::FORMAT_MBR, blockSize);
      // Unlike FAIL, this does not return from the test, so the check for reads and the remaining
      // sizes still run.
      ADD_FAILURE() << "no error";
    } catch (const tavo::CInvalidArgError& error) {
      EXPECT_EQ(error.getFunctionName(), "CDiskSignatureReader::construct");
      EXPECT_EQ(error.getProps().get("blockSize"), std::to_string(blockSize).c_str());
    }
    EXPECT_TRUE(stream.getReads().empty());
  }
}

// A reader that reads again into the values it holds, as a subclass may.
class CRereadingSignatureReader : public CDiskSignatureReader {
 public:
  using CDiskSignatureReader::CDiskSignatureReader;
  void readAgain(tavo::IInStream& stream, CPartition::PartitionFormat format, int blockSize) {
    // Runs the reading step on an object that already holds values, which a constructor call could
    // not show.
    construct(stream, format, blockSize);
  }
};

// A failing device, in block 0 or at the GUID in block 1, reaches the caller; a reader that reads again keeps
// the values of its last good read.
TEST(DiskSignatureReader, StreamErrorPassesThroughAndKeepsTheEarlierValues) {
  struct FailureCase {
    CPartition::PartitionFormat format;
    int blockSize;
    std::uint64_t failingByte;
  };
  // Every failing byte lies within the blocks its format needs: the first and last byte of block 0
  // for MBR, then byte 568, where the disk GUID starts 56 bytes into block 1, and the last byte of
  // two 4096-byte blocks.
  const FailureCase cases[] = {{CPartition::FORMAT_MBR, 512, 0},
                               {CPartition::FORMAT_MBR, 512, 511},
                               {CPartition::FORMAT_GPT, 512, 512 + 56},
                               {CPartition::FORMAT_GPT, 4096, 8191}};
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.format) + " " + std::to_string(row.blockSize) + " failing at " +
                 std::to_string(row.failingByte));
    tavo::TBuffer<unsigned char> bytes = quarn_test::toBuffer(diskStart(static_cast<std::size_t>(row.blockSize), 1));
    quarn_test::CFailingStream failing(bytes, row.failingByte);
    EXPECT_EQ(quarn_test::thrownMessage([&] { CDiskSignatureReader reader(failing, row.format, row.blockSize); }),
              quarn_test::CFailingStream::kFailureMessage);

    // This disk's signature is 0xAB and the failing one's is 1, so a value left over from the
    // failed read could not be mistaken for the earlier one.
    CAlignedTestStream good(quarn_test::toBuffer(diskStart(512, 0xAB)));
    CRereadingSignatureReader reader(good, CPartition::FORMAT_MBR, 512);
    // The constructor attempt above has already used this stream, so it is put back to the start
    // for the second attempt.
    failing.setPosition(0);
    EXPECT_EQ(quarn_test::thrownMessage([&] { reader.readAgain(failing, row.format, row.blockSize); }),
              quarn_test::CFailingStream::kFailureMessage);
    EXPECT_EQ(reader.getMBRSignature(), 0xABu);
    EXPECT_EQ(reader.getDiskSignatureString(), "ab");
    // The failing disk carries a GUID in block 1, so in the GPT rows this also shows that nothing
    // of it was kept.
    EXPECT_TRUE(reader.getGPTDiskID().isZero());
  }
}

TEST(DiskSignatureReader, CopiesKeepTheValues) {
  // A move copies the signature text, so it allocates and may fail like a copy.
  static_assert(!std::is_nothrow_move_constructible<CDiskSignatureReader>::value, "a copying move may throw");
  static_assert(!std::is_nothrow_move_assignable<CDiskSignatureReader>::value, "a copying move may throw");
  CAlignedTestStream stream(quarn_test::toBuffer(diskStart(512, 0xAB)));
  CDiskSignatureReader reader(stream, CPartition::FORMAT_MBR, 512);
  // Copied before the move, since the source's text need not survive being moved from.
  CDiskSignatureReader copy(reader);
  CDiskSignatureReader moved(std::move(reader));
  EXPECT_EQ(copy.getDiskSignatureString(), "ab");
  EXPECT_EQ(moved.getMBRSignature(), 0xABu);
}

TEST(DiskSignatureReader, PathConstructorReadsTheDiskImageFile) {
  quarn_test::TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  Bytes bytes = diskStart(512, 0x5EED1E2);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the readers open it.
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  CDiskSignatureReader mbr(tavo::String(image.c_str()), CPartition::FORMAT_MBR, 512);
  EXPECT_EQ(mbr.getDiskSignatureString(), "5eed1e2");
  CDiskSignatureReader gpt(tavo::String(image.c_str()), CPartition::FORMAT_GPT, 512);
  EXPECT_EQ(gpt.getGPTDiskID(), kDiskGUID);
}

}  // namespace
