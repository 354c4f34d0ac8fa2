// The file system probe over partitions built in memory: which format wins where two are present, the bounds of
// its reads, and the partitions and streams it refuses or fails on.
#include <gtest/gtest.h>
#include <quarn/filesystem_probe.h>
#include <tavo/errors.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filesystems/boot_sector_builder.h"
#include "support/aligned_stream.h"
#include "support/failing_stream.h"
#include "support/sector_builder.h"

namespace quarn_test {
namespace {

using quarn::CFileSystemProbe;

// Runs CFileSystemProbe over a 2 MiB disk in memory whose second half is the partition. The tests
// write the few fields that identify a format with put, wrap the disk in a test stream and call
// probed, then check the format found. Where the reads matter, the stream's own record of them
// shows which parts of the disk were touched. The last two tests cover a stream that fails and
// arguments the probe must refuse.
constexpr std::uint64_t kPartitionOffset = 1024 * 1024;
constexpr std::uint64_t kPartitionBytes = 1024 * 1024;
// The ext superblock starts 1024 bytes into the volume and has its magic number at byte 56.
constexpr std::uint64_t kExtMagic = 1024 + 56;
constexpr std::uint64_t kBtrfsSuperblock = 64 * 1024;

tavo::TBuffer<unsigned char> emptyDisk() {
  return tavo::TBuffer<unsigned char>(kPartitionOffset + kPartitionBytes, 1);
}

// Offsets count from the start of the partition, not of the disk. Bytes that contain zeros must
// come as a string built with an explicit length, since a plain literal would end at the first
// zero.
void put(tavo::TBuffer<unsigned char>& disk, std::uint64_t partitionOffset, const std::string& bytes) {
  putBytes(disk, kPartitionOffset + partitionOffset, Bytes(bytes.begin(), bytes.end()));
}

// An ext4 superblock (extents) and a Btrfs superblock of 4 KiB sectors on the same partition.
tavo::TBuffer<unsigned char> extOverBtrfs() {
  tavo::TBuffer<unsigned char> disk = emptyDisk();
  put(disk, kExtMagic, "\x53\xEF");
  // Bit 0x40 of the incompatible features marks extents, which is what makes this volume ext4
  // rather than ext2 or ext3.
  put(disk, 1024 + 96, "\x40");
  // A Btrfs superblock records its own address: these little-endian bytes are 0x10000, the 64 KiB
  // at which it lies.
  put(disk, kBtrfsSuperblock + 0x30, std::string("\0\0\1\0\0\0\0\0", 8));
  put(disk, kBtrfsSuperblock + 0x40, "_BHRfS_M");
  put(disk, kBtrfsSuperblock + 0x90, std::string("\0\x10\0\0", 4));
  return disk;
}

// Past the bytes it reads at the start, the probe reads only where md keeps its superblocks 0.90 and 1.0 (64 and 8
// KiB before the end of this partition), the second read running on through the LDM header in the last block
// where nothing else is named.
void expectReadsAtTheEndOnlyWhereMetadataLies(const CAlignedTestStream& stream, std::uint64_t readFrom,
                                              std::size_t version10ReadBytes) {
  std::vector<std::pair<std::uint64_t, std::size_t>> endReads;
  for (const CAlignedTestStream::Read& read : stream.getReads()) {
    if (read.position >= readFrom) {
      endReads.emplace_back(read.position - kPartitionOffset, read.size);
    }
  }
  const std::vector<std::pair<std::uint64_t, std::size_t>> kEndReads = {
      {kPartitionBytes - 64 * 1024, 4096}, {kPartitionBytes - 8 * 1024, version10ReadBytes}};
  EXPECT_EQ(endReads, kEndReads);
}

// The length can be given smaller than the real partition, so a test can cut a superblock short
// without building another disk.
CFileSystemProbe probed(tavo::IInStream& stream, std::uint64_t lengthBytes = kPartitionBytes) {
  CFileSystemProbe probe;
  probe.probe(stream, kPartitionOffset, lengthBytes, 512);
  return probe;
}

TEST(FileSystemProbe, TakesTheFormatThatStillHoldsWhenAnotherIsDamaged) {
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::string bytes;
    CFileSystemProbe::FileSystem expected;
  };
  const Case cases[] = {
      {"both whole: the superblock in the first 4 KiB", 0, "", CFileSystemProbe::FILE_SYSTEM_EXT4},
      {"ext magic broken", kExtMagic, "\x53\xEE", CFileSystemProbe::FILE_SYSTEM_BTRFS},
      {"ext magic and Btrfs place broken", kBtrfsSuperblock + 0x30, "\x01", CFileSystemProbe::FILE_SYSTEM_UNKNOWN},
  };
  // One disk serves all rows and the damage adds up, so the order of the rows matters: the third
  // expects no format only because the second has already broken the ext magic. The first row
  // writes nothing.
  tavo::TBuffer<unsigned char> disk = extOverBtrfs();
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    put(disk, row.offset, row.bytes);
    CAlignedTestStream stream(disk);
    EXPECT_EQ(probed(stream).getFileSystem(), row.expected);
  }
}

// A format named past the first 4 KiB leaves the rest of the first 68 KiB to the others: a swap area of 16 KiB
// pages over an older Btrfs shows both signatures and names neither.
TEST(FileSystemProbe, TriesTheWholePrefixOnceAFormatIsNamedPastTheFirstRead) {
  tavo::TBuffer<unsigned char> disk = extOverBtrfs();
  put(disk, kExtMagic, "\x53\xEE");
  put(disk, 16 * 1024 - 10, "SWAPSPACE2");
  put(disk, 1024, std::string("\1\0\0\0", 4));
  CAlignedTestStream stream(disk);
  CFileSystemProbe probe = probed(stream);
  EXPECT_EQ(probe.getFileSystem(), CFileSystemProbe::FILE_SYSTEM_UNKNOWN);
  tavo::TArray<CFileSystemProbe::FileSystem> signatures = probe.getSignatures();
  ASSERT_EQ(signatures.getCount(), 2u);
  EXPECT_EQ(signatures[0], CFileSystemProbe::FILE_SYSTEM_BTRFS);
  EXPECT_EQ(signatures[1], CFileSystemProbe::FILE_SYSTEM_SWAP);
}

// The formats no Debian tool makes, from the fields their documentation gives.
TEST(FileSystemProbe, NamesFormatsFromTheirDocumentedFields) {
  struct Field {
    std::uint64_t offset;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<Field> fields;
    CFileSystemProbe::FileSystem expected;
    const char* uuid;
  };
  const std::string uuid("\x01\x23\x45\x67\x89\xab\xcd\xef\x10\x32\x54\x76\x98\xba\xdc\xfe", 16);
  const std::string bootSignature("\x55\xaa");
  const Case cases[] = {
      {"HFS+", {{1024, "H+"}, {1026, std::string("\0\x04", 2)}, {1064, std::string("\0\0\x10\0", 4)}},
       CFileSystemProbe::FILE_SYSTEM_HFS_PLUS, ""},
      {"HFSX", {{1024, "HX"}, {1026, std::string("\0\x05", 2)}, {1064, std::string("\0\0\x10\0", 4)}},
       CFileSystemProbe::FILE_SYSTEM_HFS_PLUS, ""},
      {"HFS+ of version 5", {{1024, "H+"}, {1026, std::string("\0\x05", 2)}, {1064, std::string("\0\0\x10\0", 4)}},
       CFileSystemProbe::FILE_SYSTEM_UNKNOWN, ""},
      {"APFS container",
       {{24, std::string("\x01\0\0\x80", 4)}, {32, "NXSB"}, {36, std::string("\0\x10\0\0", 4)}, {72, uuid}},
       CFileSystemProbe::FILE_SYSTEM_APFS, "01234567-89ab-cdef-1032-547698badcfe"},
      {"APFS volume, not a container",
       {{24, std::string("\x0d\0\0\0", 4)}, {32, "NXSB"}, {36, std::string("\0\x10\0\0", 4)}},
       CFileSystemProbe::FILE_SYSTEM_UNKNOWN, ""},
      {"BitLocker", {{0, "\xeb\x58\x90-FVE-FS-"}, {510, bootSignature}}, CFileSystemProbe::FILE_SYSTEM_BITLOCKER,
       ""},
      {"BitLocker without boot signature", {{0, "\xeb\x58\x90-FVE-FS-"}}, CFileSystemProbe::FILE_SYSTEM_UNKNOWN, ""},
      // A dynamic disk's LDM database ends with its private header, version 2.12, the disk's GUID as text.
      {"LDM private header in the last block",
       {{kPartitionBytes - 512, "PRIVHEAD"},
        {kPartitionBytes - 512 + 12, std::string("\0\x02\0\x0c", 4)},
        {kPartitionBytes - 512 + 48, "7c3f42a1-56b8-4c2e-9d1f-0a2b3c4d5e6f"},
        {kPartitionBytes - 512 + 240, "HOSTDg0"}},
       CFileSystemProbe::FILE_SYSTEM_LDM, "7c3f42a1-56b8-4c2e-9d1f-0a2b3c4d5e6f"},
      {"LDM private header of version 2.10",
       {{kPartitionBytes - 512, "PRIVHEAD"}, {kPartitionBytes - 512 + 12, std::string("\0\x02\0\x0a", 4)}},
       CFileSystemProbe::FILE_SYSTEM_UNKNOWN, ""},
      {"LDM private header one block before the end",
       {{kPartitionBytes - 1024, "PRIVHEAD"}, {kPartitionBytes - 1024 + 12, std::string("\0\x02\0\x0c", 4)}},
       CFileSystemProbe::FILE_SYSTEM_UNKNOWN, ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    tavo::TBuffer<unsigned char> disk = emptyDisk();
    for (const Field& field : row.fields) {
      put(disk, field.offset, field.bytes);
    }
    CAlignedTestStream stream(disk);
    CFileSystemProbe probe = probed(stream);
    EXPECT_EQ(probe.getFileSystem(), row.expected);
    EXPECT_EQ(probe.getUUID().toUTF8(), row.uuid);
  }
}

// The FAT16 sector's root directory follows 4 reserved sectors and 2 FATs of 250: its label entry is looked for in
// its first 4 KiB.
TEST(FileSystemProbe, ReadsOnlyTheFirstBlocksOfAVolumeItRecognisesThereAndItsLabel) {
  constexpr std::uint64_t kRootDirectory = kPartitionOffset + (4 + 2 * 250) * 512;
  tavo::TBuffer<unsigned char> disk = emptyDisk();
  putBytes(disk, kPartitionOffset, makeFAT16Sector());
  CAlignedTestStream stream(disk, 512, 512);
  EXPECT_EQ(probed(stream).getFileSystem(), CFileSystemProbe::FILE_SYSTEM_FAT16);
  EXPECT_TRUE(stream.allReadsAligned());
  EXPECT_FALSE(stream.wasRead(0, kPartitionOffset));
  EXPECT_FALSE(stream.wasRead(kPartitionOffset + 4096, kRootDirectory - kPartitionOffset - 4096));
  EXPECT_TRUE(stream.wasRead(kRootDirectory, 32));
  expectReadsAtTheEndOnlyWhereMetadataLies(stream, kRootDirectory + 4096, 512);
}

// Nothing to recognise: every format is tried, and the reads stay within the bound and the partition.
TEST(FileSystemProbe, ReadsAtMostItsBoundOfUnknownContent) {
  tavo::TBuffer<unsigned char> disk = emptyDisk();
  CAlignedTestStream stream(disk, 4096, 4096);
  CFileSystemProbe probe = probed(stream);
  EXPECT_EQ(probe.getFileSystem(), CFileSystemProbe::FILE_SYSTEM_UNKNOWN);
  EXPECT_EQ(probe.getFileSystemName().toUTF8(), "unknown");
  std::uint64_t readBytes = 0;
  for (const CAlignedTestStream::Read& read : stream.getReads()) {
    readBytes += read.size;
  }
  EXPECT_LE(readBytes, CFileSystemProbe::kMaxReadBytes);
  EXPECT_TRUE(stream.allReadsAligned());
  EXPECT_FALSE(stream.wasRead(0, kPartitionOffset));
  // In the first 68 KiB, the first 4 KiB, then only where the other formats look, each byte once.
  std::vector<std::pair<std::uint64_t, std::size_t>> prefixReads;
  for (const CAlignedTestStream::Read& read : stream.getReads()) {
    if (read.position < kPartitionOffset + 68 * 1024) {
      prefixReads.emplace_back(read.position - kPartitionOffset, read.size);
    }
  }
  const std::vector<std::pair<std::uint64_t, std::size_t>> kPieces = {
      {0, 4096}, {4 * 1024, 32 * 1024}, {64 * 1024, 4 * 1024}};
  EXPECT_EQ(prefixReads, kPieces);
  expectReadsAtTheEndOnlyWhereMetadataLies(stream, kPartitionOffset + 68 * 1024, 8 * 1024);
}

// The read at md 1.0's place, 8 KiB before the end, runs on through the last block where that lies within 12 KiB of
// the end; a last block further back is a read of its own.
TEST(FileSystemProbe, FindsTheLDMHeaderInTheLastBlockOfEveryBlockSize) {
  struct Case {
    const char* name;
    int blockSize;
    std::uint64_t lengthBytes;
    std::uint64_t lastBlock;
    std::size_t readsPastThePrefix;
  };
  const Case cases[] = {
      {"512-byte blocks", 512, kPartitionBytes, kPartitionBytes - 512, 2},
      {"8 KiB blocks, the last 12 KiB before the end", 8192, kPartitionBytes - 4096, kPartitionBytes - 16 * 1024, 2},
      {"16 KiB blocks", 16384, kPartitionBytes, kPartitionBytes - 16 * 1024, 3},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    tavo::TBuffer<unsigned char> disk = emptyDisk();
    put(disk, row.lastBlock, "PRIVHEAD");
    put(disk, row.lastBlock + 12, std::string("\0\x02\0\x0c", 4));
    CAlignedTestStream stream(disk);
    CFileSystemProbe probe;
    probe.probe(stream, kPartitionOffset, row.lengthBytes, row.blockSize);
    EXPECT_EQ(probe.getFileSystem(), CFileSystemProbe::FILE_SYSTEM_LDM);
    std::size_t readsPastThePrefix = 0;
    for (const CAlignedTestStream::Read& read : stream.getReads()) {
      readsPastThePrefix += read.position >= kPartitionOffset + 68 * 1024 ? 1 : 0;
    }
    EXPECT_EQ(readsPastThePrefix, row.readsPastThePrefix);
  }
}

TEST(FileSystemProbe, SeesNoSuperblockThatReachesPastThePartition) {
  tavo::TBuffer<unsigned char> disk = extOverBtrfs();
  put(disk, kExtMagic, "\x53\xEE");
  CAlignedTestStream stream(disk);
  EXPECT_EQ(probed(stream, kBtrfsSuperblock + 0x100).getFileSystem(), CFileSystemProbe::FILE_SYSTEM_UNKNOWN);
  EXPECT_EQ(probed(stream, 0).getFileSystem(), CFileSystemProbe::FILE_SYSTEM_UNKNOWN);
  EXPECT_FALSE(stream.wasRead(kPartitionOffset + kBtrfsSuperblock + 0x200, kPartitionBytes));
  // The fields read end at 0x22B, but the superblock goes on to 4 KiB.
  EXPECT_EQ(probed(stream, kBtrfsSuperblock + 4095).getFileSystem(), CFileSystemProbe::FILE_SYSTEM_UNKNOWN);
  EXPECT_EQ(probed(stream, kBtrfsSuperblock + 4096).getFileSystem(), CFileSystemProbe::FILE_SYSTEM_BTRFS);
}

// An APFS container superblock fills a block of 64 KiB here: a partition shorter than that holds none.
TEST(FileSystemProbe, SeesNoAPFSContainerWhoseBlockReachesPastThePartition) {
  tavo::TBuffer<unsigned char> disk = emptyDisk();
  put(disk, 24, std::string("\x01\0\0\x80", 4));
  put(disk, 32, "NXSB");
  put(disk, 36, std::string("\0\0\x01\0", 4));
  CAlignedTestStream stream(disk);
  EXPECT_EQ(probed(stream, 64 * 1024 - 512).getFileSystem(), CFileSystemProbe::FILE_SYSTEM_UNKNOWN);
  EXPECT_EQ(probed(stream, 64 * 1024).getFileSystem(), CFileSystemProbe::FILE_SYSTEM_APFS);
}

// A failing read is passed on, and what was found before it is kept: a FAT16 boot sector whose root directory
// cannot be read still names FAT16 and its volume ID; nothing is named where the first read fails. Each read is
// of 4 KiB.
TEST(FileSystemProbe, PassesOnAFailingReadKeepingWhatWasReadBefore) {
  constexpr std::uint64_t kRootDirectory = (4 + 2 * 250) * 512;
  struct Case {
    const char* name;
    std::uint64_t failingByte;
    CFileSystemProbe::FileSystem expected;
    const char* uuid;
    std::uint64_t failedBlock;
    std::uint64_t failedBlocks;
  };
  const Case cases[] = {
      {"the root directory", kRootDirectory + 32, CFileSystemProbe::FILE_SYSTEM_FAT16, "1234-ABCD",
       kRootDirectory / 512, 8},
      {"the first read", 4095, CFileSystemProbe::FILE_SYSTEM_UNKNOWN, "", 0, 8},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    tavo::TBuffer<unsigned char> disk = emptyDisk();
    putBytes(disk, kPartitionOffset, makeFAT16Sector());
    CFailingStream stream(disk, kPartitionOffset + row.failingByte);
    CFileSystemProbe probe;
    EXPECT_EQ(thrownMessage([&] { probe.probe(stream, kPartitionOffset, kPartitionBytes, 512); }),
              CFailingStream::kFailureMessage);
    EXPECT_EQ(probe.getFileSystem(), row.expected);
    EXPECT_EQ(probe.getUUID().toUTF8(), row.uuid);
    EXPECT_EQ(probe.getLabel().toUTF8(), "");
    std::uint64_t firstBlock = 0;
    std::uint64_t blockCount = 0;
    ASSERT_TRUE(probe.getFailedRead(firstBlock, blockCount));
    EXPECT_EQ(firstBlock, kPartitionOffset / 512 + row.failedBlock);
    EXPECT_EQ(blockCount, row.failedBlocks);
  }
}

// A probe that reads to the end forgets an earlier failure.
TEST(FileSystemProbe, ForgetsAFailedReadWhenAProbeReadsToTheEnd) {
  CFailingStream failing(emptyDisk(), kPartitionOffset);
  CAlignedTestStream whole(emptyDisk());
  CFileSystemProbe probe;
  EXPECT_NE(thrownMessage([&] { probe.probe(failing, kPartitionOffset, kPartitionBytes, 512); }), "no error");
  probe.probe(whole, kPartitionOffset, kPartitionBytes, 512);
  std::uint64_t firstBlock = 0;
  std::uint64_t blockCount = 0;
  EXPECT_FALSE(probe.getFailedRead(firstBlock, blockCount));
}

TEST(FileSystemProbe, RefusesABlockSizeOrOffsetNoDiskHas) {
  CAlignedTestStream stream(emptyDisk());
  CFileSystemProbe probe;
  // Each call has a single bad argument: first a block size below 512 with a valid offset, then an
  // offset that is no multiple of its valid block size.
  EXPECT_THROW(probe.probe(stream, 0, kPartitionBytes, 256), tavo::CInvalidArgError);
  EXPECT_THROW(probe.probe(stream, 1000, kPartitionBytes, 512), tavo::CInvalidArgError);
}

}  // namespace
}  // namespace quarn_test
