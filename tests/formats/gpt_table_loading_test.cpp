// CGPTPartitionTable::readFromDiskStream on GPT disk images built from fields: header fallback, the GPT area
// extents, used entries, and the bounds on what a header can make the loading read.
#include "support/table_extents.h"
#include "support/aligned_stream.h"
#include "support/failing_stream.h"
#include "support/sector_builder.h"

#include <quarn/gpt.h>
#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <tavo/errors.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using quarn::CDiskExtent;
using quarn::CGPTPartition;
using quarn::CGPTPartitionTable;
using quarn_test::CAlignedTestStream;
using quarn_test::extentsOf;
using quarn_test::GptDisk;
using quarn_test::GptEntryFields;
using quarn_test::GptHeaderFields;
using quarn_test::partitionsOf;
using quarn_test::usedGptEntry;

const char* const kBothCorrupt =
    "GPT header AND GPT backup header seem to be corrupted. Refusing to load partition information.";

// LBA ranges include both ends, so 64 to 1087 is 1024 blocks. The second slot is left unused to
// show that a gap neither ends the search nor yields a partition.
GptDisk threePartitionDisk() {
  GptDisk disk;
  disk.lengthBlocks = 4096;
  disk.entries = {usedGptEntry(64, 1087, u"EFI", 1), GptEntryFields(), usedGptEntry(1088, 2047, u"root", 3),
                  usedGptEntry(2048, 4000, u"home", 4)};
  disk.entries[3].attributes = 0x8000000000000001ull;
  return disk;
}

// Holds one stream and one table for a test. The image is built in the constructor, so the disk
// description must be complete by then; later changes go to the image bytes. lengthBlocks is what
// the loading is told and can be set apart from the image's real length.
struct Loading {
  explicit Loading(const GptDisk& disk, int granule = 1, int align = 1)
      : stream(new CAlignedTestStream(disk.image(), granule, align)), table(new CGPTPartitionTable(tavo::CUniqueID())),
        blockSize(disk.blockSize), lengthBlocks(disk.lengthBlocks) {}

  // The three flags select the disk GUID, the partitions and the two GPT area extents, each
  // independently of the others.
  void load(bool readDiskID = true, bool readPartitions = true, bool addGPTExtents = true) {
    table->readFromDiskStream(*stream, static_cast<int>(blockSize), lengthBlocks, readDiskID, readPartitions,
                              addGPTExtents);
  }
  bool wasBlockRead(std::uint64_t block) const { return stream->wasRead(block * blockSize, blockSize); }
  // Byte 16 of a header block is the first byte of its stored CRC. The XOR is certain to change
  // it, so the header fails its check while its other fields stay readable. A second call on the
  // same block would restore it.
  void corruptBlock(std::uint64_t block) { stream->getBytes().getData()[block * blockSize + 16] ^= 0xFF; }
  // The blocks [first, first + count) of the image replaced by zeros.
  void zeroBlocks(std::uint64_t first, std::uint64_t count) {
    std::fill_n(stream->getBytes().getData() + first * blockSize, count * blockSize, 0);
  }

  tavo::P<CAlignedTestStream> stream;
  tavo::P<CGPTPartitionTable> table;
  std::size_t blockSize;
  std::uint64_t lengthBlocks;
};

// Checks one GPT area. These are plain extents of the partition table type, so the cast to a
// partition must give nothing.
void expectExtent(const tavo::P<CDiskExtent>& extent, std::uint64_t start, std::uint64_t length,
                  std::uint64_t blockSize) {
  // A failing ASSERT leaves this helper only, before the null pointer is used; the calling test
  // carries on.
  ASSERT_TRUE(extent);
  EXPECT_FALSE(extent.cast<quarn::CPartition>());
  EXPECT_EQ(extent->getExtentType(), CDiskExtent::EXTENT_PARTITION_TABLE);
  EXPECT_EQ(extent->getStart(), start);
  EXPECT_EQ(extent->getLength(), length);
  EXPECT_EQ(extent->getBlockSize(), blockSize);
}

// Runs the action and hands back the error for the test to inspect. An exception of another type
// is not caught and fails the test in GoogleTest. Error must be constructible from two strings,
// for the value returned after a missing error.
template <class Error>
Error errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    // Returns a copy of type Error, as the caught object ends with the handler. If a more derived
    // error was thrown, just its Error part is kept.
    return error;
  }
  // Records the failure without stopping, so the empty error below is returned and the caller's
  // own checks fail too.
  ADD_FAILURE() << "no error";
  return Error("", "");
}

tavo::CError loadingError(Loading& loading) {
  return errorOf<tavo::CError>([&] { loading.load(); });
}

TEST(GPTLoading, ValidPrimaryGivesGUIDExtentsAndUsedEntriesInOrder) {
  GptDisk disk = threePartitionDisk();
  Loading loading(disk);
  loading.load();
  EXPECT_EQ(loading.table->getGPTDiskID(), disk.diskGUID);
  std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*loading.table);
  ASSERT_EQ(extents.size(), 5u);
  // Blocks 0 and 1 plus the array: 128 entries of 128 bytes are 16384 bytes, or 32 blocks of 512,
  // which makes 34. The area at the end has the array and one header, so 33 blocks, and starts at
  // 4096 - 33.
  expectExtent(extents[0], 0, 34, 512);
  expectExtent(extents[1], 4096 - 33, 33, 512);

  struct Expected {
    std::uint64_t start;
    std::uint64_t length;
    const char* name;
    std::uint64_t flags;
    bool hidden;
  };
  // Lengths are last - first + 1: 1087 - 64 + 1 is 1024, 2047 - 1088 + 1 is 960 and 4000 - 2048 +
  // 1 is 1953. Only the entry whose attributes have bits 0 and 63 set is expected to be hidden.
  const Expected expected[] = {{64, 1024, "EFI", 0, false},
                               {1088, 960, "root", 0, false},
                               {2048, 1953, "home", 0x8000000000000001ull, true}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The two area extents come first in the list, so partition i is found at index 2 + i, in the
    // order of the entries.
    tavo::P<CGPTPartition> partition = extents[2 + i].cast<CGPTPartition>();
    ASSERT_TRUE(partition);
    EXPECT_EQ(partition->getStart(), expected[i].start);
    EXPECT_EQ(partition->getLength(), expected[i].length);
    EXPECT_EQ(partition->getBlockSize(), 512u);
    EXPECT_EQ(partition->getGPTName(), expected[i].name);
    EXPECT_EQ(partition->getGPTFlags(), expected[i].flags);
    EXPECT_EQ(partition->isHidden(), expected[i].hidden);
    EXPECT_EQ(partition->getGPTType(), tavo::CUniqueID::fromString("0FC63DAF-8483-4772-8E79-3D69D8477DE4"));
    EXPECT_EQ(partition->getExtentType(), CDiskExtent::EXTENT_PARTITION);
    EXPECT_TRUE(partition->getVolumeLabel().isEmpty());
  }
}

TEST(GPTLoading, ValidPrimaryNeverReadsTheLastBlockAndReadsTheArrayInOneRead) {
  Loading loading(threePartitionDisk());
  // Damages the alternate header, to show that a valid primary is enough and the copy at the end
  // is not consulted.
  loading.corruptBlock(loading.lengthBlocks - 1);
  loading.load();
  EXPECT_EQ(partitionsOf<CGPTPartition>(*loading.table).size(), 3u);
  EXPECT_FALSE(loading.wasBlockRead(loading.lengthBlocks - 1));
  const std::vector<CAlignedTestStream::Read>& reads = loading.stream->getReads();
  // One read for the header at block 1 and one for the whole array at block 2. More reads would
  // mean that entries are fetched one by one.
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].position, 512u);
  EXPECT_EQ(reads[1].position, 1024u);
  EXPECT_EQ(reads[1].size, 128u * 128u);
}

TEST(GPTLoading, CorruptPrimaryFallsBackToTheAlternateHeaderAndItsArray) {
  GptDisk disk = threePartitionDisk();
  // The backup differs from the primary in both its entries and its disk GUID, so the results show
  // which header was used and that its own array was followed, not the primary's.
  disk.backupEntries = std::vector<GptEntryFields>{usedGptEntry(100, 199, u"backup only", 9)};
  disk.editBackup = [](GptHeaderFields& header) { header.diskGUID = quarn_test::guidFromSeed(77); };
  Loading loading(disk);
  loading.corruptBlock(1);
  loading.load();
  EXPECT_EQ(loading.table->getGPTDiskID(), quarn_test::guidFromSeed(77));
  std::vector<tavo::P<CGPTPartition>> partitions = partitionsOf<CGPTPartition>(*loading.table);
  ASSERT_EQ(partitions.size(), 1u);
  EXPECT_EQ(partitions[0]->getGPTName(), "backup only");
  EXPECT_EQ(partitions[0]->getStart(), 100u);
  EXPECT_TRUE(loading.wasBlockRead(disk.lengthBlocks - 1));
  EXPECT_TRUE(loading.wasBlockRead(disk.backupArrayLBA()));
}

TEST(GPTLoading, BothHeadersCorruptThrowsAndLeavesTheTableUnchanged) {
  Loading loading(threePartitionDisk());
  loading.corruptBlock(1);
  loading.corruptBlock(loading.lengthBlocks - 1);
  tavo::CError error = loadingError(loading);
  EXPECT_EQ(error.getMessage(), kBothCorrupt);
  EXPECT_EQ(error.getCode(), -1);
  EXPECT_EQ(error.getProps().getCount(), 0u);
  // Both headers are checked before anything is stored, so neither area extents nor a disk GUID
  // are left behind.
  EXPECT_TRUE(extentsOf(*loading.table).empty());
  EXPECT_TRUE(loading.table->getGPTDiskID().isZero());
}

TEST(GPTLoading, DiskWithoutBlocksHasNoAlternateHeaderToRead) {
  GptDisk disk = threePartitionDisk();
  Loading loading(disk);
  loading.corruptBlock(1);
  // The image still has a good alternate header, but the caller says there are no blocks. Working
  // out lengthBlocks - 1 would wrap to the largest 64-bit number, so no second read may be tried.
  loading.lengthBlocks = 0;
  EXPECT_EQ(loadingError(loading).getMessage(), kBothCorrupt);
  ASSERT_EQ(loading.stream->getReads().size(), 1u);
  EXPECT_EQ(loading.stream->getReads()[0].position, 512u);
}

TEST(GPTLoading, EachPartOfTheLoadingIsAskedForSeparately) {
  GptDisk disk = threePartitionDisk();
  {
    Loading extentsOnly(disk);
    // Area extents depend only on the header's entry count and size, so this request must not
    // cause a read of the array.
    extentsOnly.load(false, false, true);
    EXPECT_TRUE(extentsOnly.table->getGPTDiskID().isZero());
    EXPECT_EQ(extentsOf(*extentsOnly.table).size(), 2u);
    // Only the header is read.
    EXPECT_EQ(extentsOnly.stream->getReads().size(), 1u);
  }
  {
    Loading partitionsOnly(disk);
    partitionsOnly.load(false, true, false);
    std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*partitionsOnly.table);
    ASSERT_EQ(extents.size(), 3u);
    // With the area extents left out, the first extent in the list is already a partition.
    EXPECT_TRUE(extents[0].cast<CGPTPartition>());
  }
  {
    Loading idOnly(disk);
    // An extent from before the loading, recognisable by its start at block 7, to show that the
    // loading adds to the table instead of clearing it.
    idOnly.table->add(new CDiskExtent(7, 1, 512, CDiskExtent::EXTENT_PARTITION_TABLE));
    idOnly.load(true, false, false);
    EXPECT_EQ(idOnly.table->getGPTDiskID(), disk.diskGUID);
    // What the table held before stays.
    ASSERT_EQ(extentsOf(*idOnly.table).size(), 1u);
    EXPECT_EQ(extentsOf(*idOnly.table)[0]->getStart(), 7u);
  }
}

// A geometry with the expected extents. The start area begins at block 0 in each case, so only its
// length is listed.
struct AreaCase {
  std::size_t blockSize;
  std::uint32_t entryCount;
  std::uint32_t entrySize;
  std::uint64_t lengthBlocks;
  std::uint64_t startAreaLength;
  std::uint64_t endAreaStart;
  std::uint64_t endAreaLength;
};

TEST(GPTLoading, AreaExtentsCoverAtLeastTheReservedArray) {
  // The array counts for at least 16384 bytes, rounded up to whole blocks; the start area adds 2
  // blocks and the end area 1. So 4 entries or none still give 32 blocks. 129 entries are 16512
  // bytes, hence 33 blocks and areas of 35 and 34. With 4096-byte blocks the minimum is 4 blocks,
  // giving 6 and 5.
  const AreaCase cases[] = {
      {512, 128, 128, 4096, 34, 4096 - 33, 33},
      {4096, 128, 128, 1024, 6, 1024 - 5, 5},
      {512, 4, 128, 4096, 34, 4096 - 33, 33},
      {512, 256, 128, 4096, 66, 4096 - 65, 65},
      {512, 129, 128, 4096, 35, 4096 - 34, 34},
      {512, 128, 256, 4096, 66, 4096 - 65, 65},
      {512, 0, 128, 4096, 34, 4096 - 33, 33},
  };
  for (const AreaCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.blockSize) + "/" + std::to_string(row.entryCount) + "x" +
                 std::to_string(row.entrySize));
    GptDisk disk;
    disk.blockSize = row.blockSize;
    disk.lengthBlocks = row.lengthBlocks;
    disk.entryCount = row.entryCount;
    disk.entrySize = row.entrySize;
    Loading loading(disk);
    loading.load(false, false, true);
    std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*loading.table);
    ASSERT_EQ(extents.size(), 2u);
    expectExtent(extents[0], 0, row.startAreaLength, row.blockSize);
    expectExtent(extents[1], row.endAreaStart, row.endAreaLength, row.blockSize);
  }
}

// The geometry a caller passes may say the disk is shorter than its own GPT end area: the area then starts at
// block 0 instead of wrapping around to a huge block number.
TEST(GPTLoading, EndAreaOfADiskShorterThanItStartsAtBlockZero) {
  for (std::uint64_t lengthBlocks : {0ull, 1ull, 10ull, 32ull, 33ull, 34ull}) {
    SCOPED_TRACE(lengthBlocks);
    Loading loading(threePartitionDisk());
    // Only the length told to the loading changes. The primary header is still found at block 1,
    // even for a disk said to have no blocks.
    loading.lengthBlocks = lengthBlocks;
    loading.load(false, false, true);
    std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*loading.table);
    ASSERT_EQ(extents.size(), 2u);
    // At 33 blocks the area starts at 0 exactly, and at 34 it starts at 1. For 32, plain
    // subtraction would wrap to 2^64 - 1. The length stays 33 even where that is more than the
    // disk has.
    expectExtent(extents[1], lengthBlocks >= 33 ? lengthBlocks - 33 : 0, 33, 512);
  }
}

// One change to an otherwise usable entry. length is compared only when the entry is expected to
// become a partition.
struct EntryCase {
  std::string name;
  std::function<void(GptEntryFields&)> change;
  bool used;
  std::uint64_t length;
};

TEST(GPTLoading, EntryIsAPartitionOnlyWithFirstBlockAndBothGUIDs) {
  // The entry as built spans 2048 to 4095, which is 2048 blocks. With a last LBA of 0, 0 - 2048 +
  // 1 would wrap to a huge length, so the order of the ends must be tested first. The largest
  // range starts at 1 and has 2^64 - 1 blocks, which still fits; a start at 0, whose length would
  // not fit, is already treated as unused.
  const EntryCase cases[] = {
      {"as built", [](GptEntryFields&) {}, true, 2048},
      {"zero type GUID", [](GptEntryFields& e) { e.type = tavo::CUniqueID(); }, false, 0},
      {"zero unique GUID", [](GptEntryFields& e) { e.id = tavo::CUniqueID(); }, false, 0},
      {"first LBA 0", [](GptEntryFields& e) { e.firstLBA = 0; }, false, 0},
      {"one block", [](GptEntryFields& e) { e.lastLBA = e.firstLBA; }, true, 1},
      // An end before the start is kept as a partition of no blocks; its length must not wrap to a huge one.
      {"last below first", [](GptEntryFields& e) { e.lastLBA = e.firstLBA - 1; }, true, 0},
      {"last 0", [](GptEntryFields& e) { e.lastLBA = 0; }, true, 0},
      {"first at the top", [](GptEntryFields& e) { e.firstLBA = ~0ull; }, true, 0},
      {"largest range", [](GptEntryFields& e) { e.firstLBA = 1; e.lastLBA = ~0ull; }, true, ~0ull},
  };
  for (const EntryCase& row : cases) {
    SCOPED_TRACE(row.name);
    GptDisk disk;
    disk.entries = {usedGptEntry(2048, 4095, u"data", 5)};
    // Has to come before Loading is constructed, as that builds the image from the entries.
    row.change(disk.entries[0]);
    Loading loading(disk);
    loading.load();
    std::vector<tavo::P<CGPTPartition>> partitions = partitionsOf<CGPTPartition>(*loading.table);
    // Also protects the access to partitions[0] below from an empty list.
    ASSERT_EQ(partitions.size(), row.used ? 1u : 0u);
    if (row.used) {
      EXPECT_EQ(partitions[0]->getLength(), row.length);
    }
  }
}

TEST(GPTLoading, EntriesOfOtherSizesAreFoundAtTheirOwnOffsets) {
  // 200 and 129 are not divisors of the block size: with 200, the third entry occupies bytes 400
  // to 599 and crosses a block boundary. With 129, the fifth starts at byte 516, where a fixed
  // step of 128 would look at 512.
  for (std::uint32_t entrySize : {256u, 200u, 129u}) {
    SCOPED_TRACE(entrySize);
    GptDisk disk;
    disk.entrySize = entrySize;
    disk.entryCount = 5;
    disk.entries = {usedGptEntry(100, 199, u"one", 1), usedGptEntry(200, 299, u"two", 2), GptEntryFields(),
                    GptEntryFields(), usedGptEntry(500, 599, u"five", 5)};
    Loading loading(disk);
    loading.load();
    std::vector<tavo::P<CGPTPartition>> partitions = partitionsOf<CGPTPartition>(*loading.table);
    ASSERT_EQ(partitions.size(), 3u);
    EXPECT_EQ(partitions[0]->getGPTName(), "one");
    EXPECT_EQ(partitions[1]->getGPTName(), "two");
    EXPECT_EQ(partitions[2]->getGPTName(), "five");
    EXPECT_EQ(partitions[2]->getStart(), 500u);
  }
}

TEST(GPTLoading, SmallEntrySizeFailsAfterTheGUIDAndExtentsAreSet) {
  GptDisk disk = threePartitionDisk();
  // The header remains valid, because its check does not look at the entry size. The size is
  // refused only when the first entry is loaded.
  disk.editPrimary = [](GptHeaderFields& header) { header.entrySize = 64; };
  Loading loading(disk);
  auto error = errorOf<tavo::CInvalidArgError>([&] { loading.load(); });
  EXPECT_EQ(error.getFunctionName(), "CGPTPartitionTableEntry::load");
  EXPECT_EQ(error.getMessage(), "entrySize is too small");
  EXPECT_EQ(error.getProps().get("entrySize"), "64");
  // The loading stores the disk GUID and the two area extents before it turns to the entries, and
  // it does not take them back on failure. Callers that catch this error are left with a partly
  // filled table.
  EXPECT_EQ(loading.table->getGPTDiskID(), disk.diskGUID);
  EXPECT_EQ(extentsOf(*loading.table).size(), 2u);
}

TEST(GPTLoading, HeaderWithoutEntriesLoadsNoPartitionWhateverItsEntrySize) {
  // The last two counts are negative as signed numbers and are treated like 0. Entry sizes 0 and
  // 64 would be refused if there were an entry to load, but here no entry is reached.
  for (std::uint32_t entryCount : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    for (std::uint32_t entrySize : {0u, 64u, 128u}) {
      SCOPED_TRACE(std::to_string(entryCount) + " x " + std::to_string(entrySize));
      GptDisk disk = threePartitionDisk();
      disk.editPrimary = [=](GptHeaderFields& header) {
        header.entryCount = entryCount;
        header.entrySize = entrySize;
      };
      Loading loading(disk);
      // Area extents are switched off so that the list can be expected to be empty.
      loading.load(true, true, false);
      EXPECT_TRUE(extentsOf(*loading.table).empty());
      // Nothing beyond the header is read: a negative count allocates no array.
      EXPECT_EQ(loading.stream->getReads().size(), 1u);
    }
  }
}

TEST(GPTLoading, EntryArrayOf2GiBOrMoreIsRefusedBeforeItIsRead) {
  struct BoundCase {
    std::uint32_t entryCount;
    std::uint32_t entrySize;
    std::string message;
  };
  // 16777216 x 128 and 2 x 1073741824 are both 2^31, one more than the largest signed 32-bit
  // number. 33554432 x 256 is 2^33, which becomes 0 in 32 bits and would pass the check unless the
  // product is formed in 64 bits.
  const BoundCase cases[] = {
      {0x01000000, 128, "GPT entry array too large: entry count 16777216 x entry size 128 exceeds 2147483647 bytes."},
      {2, 0x40000000, "GPT entry array too large: entry count 2 x entry size 1073741824 exceeds 2147483647 bytes."},
      {0x7FFFFFFF, 0x7FFFFFFF,
       "GPT entry array too large: entry count 2147483647 x entry size 2147483647 exceeds 2147483647 bytes."},
      // Products that wrap in 32 bits, back into a small number.
      {0x02000000, 256, "GPT entry array too large: entry count 33554432 x entry size 256 exceeds 2147483647 bytes."},
  };
  for (const BoundCase& row : cases) {
    SCOPED_TRACE(row.message);
    GptDisk disk = threePartitionDisk();
    disk.editPrimary = [&](GptHeaderFields& header) {
      header.entryCount = row.entryCount;
      header.entrySize = row.entrySize;
    };
    Loading loading(disk);
    EXPECT_EQ(loadingError(loading).getMessage().toUTF8(), row.message + " Refusing to load partition information.");
    // The one read is the header's: the size is judged from its fields before the array is
    // allocated or read.
    EXPECT_EQ(loading.stream->getReads().size(), 1u);
  }
}

TEST(GPTLoading, EntryArrayStartBeyondAnyDiskIsRefused) {
  GptDisk disk = threePartitionDisk();
  // This is block 2^55. Times 512 it gives 2^64, which wraps to byte 0 in 64 bits, so the start
  // has to be checked before it is turned into a byte position.
  disk.editPrimary = [](GptHeaderFields& header) { header.entryArrayStartLBA = 0x0080000000000000ull; };
  Loading loading(disk);
  EXPECT_EQ(loadingError(loading).getMessage(),
            "GPT entry array start LBA 36028797018963968 lies beyond any disk. Refusing to load partition "
            "information.");
  EXPECT_EQ(loading.stream->getReads().size(), 1u);
}

TEST(GPTLoading, EntryArrayBeyondTheEndOfTheDiskIsNeitherReadNorAllocated) {
  GptDisk disk = threePartitionDisk();
  // Block 2^30 can be expressed as a byte position but lies past the 4096 blocks of this disk.
  // Unlike a start that no disk could have, this raises no error and simply yields no partitions.
  disk.editPrimary = [](GptHeaderFields& header) { header.entryArrayStartLBA = 1u << 30; };
  Loading loading(disk);
  loading.load();
  EXPECT_TRUE(partitionsOf<CGPTPartition>(*loading.table).empty());
  EXPECT_EQ(loading.stream->getReads().size(), 1u);
}

TEST(GPTLoading, EntryArrayBeyondTheEndOfTheStreamIsNeitherReadNorAllocated) {
  GptDisk disk = threePartitionDisk();
  // Empties the backup array. The oversized primary array runs over those blocks, and any entries
  // in them would be counted as further partitions.
  disk.backupEntries = std::vector<GptEntryFields>();
  // A disk that claims far more blocks than the image holds, with an array of 512000 entries (62.5 MiB).
  disk.editPrimary = [](GptHeaderFields& header) { header.entryCount = 512000; };
  Loading loading(disk);
  // With this length the disk's end no longer limits the array, so the stream's own end has to.
  loading.lengthBlocks = 1ull << 40;
  loading.load();
  // The three entries, and the alternate header in the image's last block read as one more.
  EXPECT_EQ(partitionsOf<CGPTPartition>(*loading.table).size(), 4u);
  const CAlignedTestStream::Read& lastRead = loading.stream->getReads().back();
  // The last read has to finish exactly at the end of the image, neither short of it nor beyond.
  EXPECT_EQ(lastRead.position + lastRead.size, disk.lengthBlocks * 512);
}

TEST(GPTLoading, EntryArrayRunningPastTheEndOfTheDiskIsReadUpToTheEnd) {
  GptDisk disk = threePartitionDisk();
  disk.backupEntries = std::vector<GptEntryFields>();
  // 16384 entries of 128 bytes from block 2 need 4096 blocks: two more than the disk has.
  disk.editPrimary = [](GptHeaderFields& header) { header.entryCount = 16384; };
  Loading loading(disk);
  loading.load();
  // The three entries, and the alternate header in the last block read as one more.
  EXPECT_EQ(partitionsOf<CGPTPartition>(*loading.table).size(), 4u);
  // Reading up to the end includes the disk's last block, even though the alternate header is kept
  // there.
  EXPECT_TRUE(loading.wasBlockRead(4095));
  const CAlignedTestStream::Read& lastRead = loading.stream->getReads().back();
  EXPECT_EQ(lastRead.position + lastRead.size, 4096u * 512);
}

// However large the array, it is read in pieces of at most 1 MiB, each at a block boundary; entries that cross
// from one piece into the next, and entries far into the array, are found as in one read.
TEST(GPTLoading, LargeEntryArrayIsReadInBoundedPieces) {
  for (std::uint32_t entrySize : {128u, 200u}) {
    SCOPED_TRACE(entrySize);
    GptDisk disk;
    disk.lengthBlocks = 40000;
    disk.entrySize = entrySize;
    // 5 MiB of 128-byte entries; 200-byte entries keep crossing block and piece boundaries.
    disk.entryCount = 40960;
    // For 128-byte entries this is index 8192, the first entry of the second MiB. For 200-byte
    // entries it is 5242, which occupies bytes 1048400 to 1048599 and so crosses the boundary at
    // 1048576.
    std::uint32_t crossing = 1024u * 1024 / entrySize;
    disk.entries.resize(disk.entryCount);
    // The first, the boundary and the last entry are the only used ones. Their LBA ranges lie
    // within the blocks of the array itself, which the loading does not object to.
    disk.entries[0] = usedGptEntry(9000, 9099, u"first", 1);
    disk.entries[crossing] = usedGptEntry(9100, 9199, u"at the first piece's end", 2);
    disk.entries[disk.entryCount - 1] = usedGptEntry(9200, 9299, u"last", 3);
    // A granule of 512 means that pieces have to be whole blocks, even when the entries do not end
    // on a block boundary.
    Loading loading(disk, 512, 512);
    loading.load();
    std::vector<tavo::P<CGPTPartition>> partitions = partitionsOf<CGPTPartition>(*loading.table);
    ASSERT_EQ(partitions.size(), 3u);
    EXPECT_EQ(partitions[0]->getGPTName(), "first");
    EXPECT_EQ(partitions[1]->getGPTName(), "at the first piece's end");
    EXPECT_EQ(partitions[2]->getGPTName(), "last");
    EXPECT_EQ(partitions[2]->getStart(), 9200u);
    EXPECT_TRUE(loading.stream->allReadsAligned());
    for (const CAlignedTestStream::Read& read : loading.stream->getReads()) {
      EXPECT_LE(read.size, 1024u * 1024);
      EXPECT_EQ(read.position % 512, 0u);
    }
  }
}

// A failing device reaches the caller where it fails. Whatever was added before stays, and no partition of an
// array whose read failed is added, even when earlier pieces of it were read.
TEST(GPTLoading, StreamErrorPassesThroughAndAddsNothingAfterIt) {
  // loadedHeader tells whether a valid header was found before the failure, which decides if the
  // disk GUID and the area extents are expected in the table.
  struct FailureCase {
    std::string name;
    bool corruptPrimary;
    std::uint64_t failingBlock;
    bool loadedHeader;
  };
  GptDisk disk;
  disk.lengthBlocks = 10000;
  // 16384 entries of 128 bytes are 2 MiB, so the array needs two pieces of 1 MiB. Each is 2048
  // blocks long, and the second starts at block 2 + 2048.
  disk.entryCount = 16384;
  // The one used entry is in the first piece. When the second piece fails, this entry has been
  // read already but must still not be added.
  disk.entries = {usedGptEntry(5000, 5099, u"early", 1)};
  const FailureCase cases[] = {
      {"primary header", false, 1, false},
      {"alternate header", true, disk.lengthBlocks - 1, false},
      {"first piece of the array", false, 2, true},
      {"later piece of the array", false, 2 + 2048, true},
  };
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.name);
    tavo::TBuffer<unsigned char> image = disk.image();
    if (row.corruptPrimary) {
      // Damages the stored CRC of the primary header in block 1, so that the loading moves on to
      // the alternate header and fails there.
      image.getData()[512 + 16] ^= 0xFF;
    }
    quarn_test::CFailingStream stream(image, row.failingBlock * 512);
    tavo::P<CGPTPartitionTable> table(new CGPTPartitionTable(tavo::CUniqueID()));
    table->add(new CDiskExtent(7, 1, 512, CDiskExtent::EXTENT_PARTITION_TABLE));
    EXPECT_EQ(quarn_test::thrownMessage(
                  [&] { table->readFromDiskStream(stream, 512, disk.lengthBlocks, true, true, true); }),
              quarn_test::CFailingStream::kFailureMessage);
    std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*table);
    // Three are the earlier extent and the two GPT areas; one is the earlier extent alone.
    ASSERT_EQ(extents.size(), row.loadedHeader ? 3u : 1u);
    EXPECT_EQ(extents[0]->getStart(), 7u);
    EXPECT_EQ(table->getGPTDiskID(), row.loadedHeader ? disk.diskGUID : tavo::CUniqueID());
    EXPECT_TRUE(partitionsOf<CGPTPartition>(*table).empty());
  }
}

TEST(GPTLoading, BlockSizesOutsideTheBoundAreRefusedBeforeReading) {
  // Sizes of zero, below zero and just outside the accepted range: 511 is too small and 65537 too
  // large. 256 and 131072 show that being a power of two is not enough.
  for (int blockSize : {0, -512, 256, 511, 64 * 1024 + 1, 128 * 1024}) {
    SCOPED_TRACE(blockSize);
    Loading loading(threePartitionDisk());
    auto error = errorOf<tavo::CInvalidArgError>([&] {
      // Called directly, because Loading::load passes the block size of the image and the image
      // here has a normal one.
      loading.table->readFromDiskStream(*loading.stream, blockSize, loading.lengthBlocks, true, true, true);
    });
    EXPECT_EQ(error.getFunctionName(), "CGPTPartitionTable::readFromDiskStream");
    EXPECT_EQ(error.getProps().get("blockSize"), std::to_string(blockSize).c_str());
    EXPECT_TRUE(loading.stream->getReads().empty());
  }
}

TEST(GPTLoading, ReadsKeepToTheStreamGranuleAndAlignment) {
  for (std::size_t blockSize : {512u, 4096u}) {
    SCOPED_TRACE(blockSize);
    GptDisk disk = threePartitionDisk();
    disk.blockSize = blockSize;
    // Five entries take 640 bytes, less than one granule, so the array read has to be rounded up
    // to 4096 for both block sizes. The four entries of the disk still fit.
    disk.entryCount = 5;
    Loading loading(disk, 4096, 4096);
    // Forces the fallback, so that the alternate header and its array are read under the granule
    // too, not just the primary header.
    loading.corruptBlock(1);
    loading.load();
    EXPECT_EQ(partitionsOf<CGPTPartition>(*loading.table).size(), 3u);
    EXPECT_TRUE(loading.stream->allReadsAligned());
    const std::vector<CAlignedTestStream::Read>& reads = loading.stream->getReads();
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].size, 4096u);
    // With 512-byte blocks this is 4095 * 512, which is not a multiple of 4096. The read still
    // counts as aligned, so the alignment being checked is not that of the position in the stream.
    EXPECT_EQ(reads[1].position, (disk.lengthBlocks - 1) * blockSize);
    EXPECT_EQ(reads[2].position, disk.backupArrayLBA() * blockSize);
    EXPECT_EQ(reads[2].size, 4096u);
  }
}

}  // namespace
