// How the FAT and exFAT headers read their boot sector: whole granules into aligned memory, at the stream's
// position, with the stream's own rules for bytes past its end.
#include <quarn/filesystems.h>

#include "filesystems/boot_sector_builder.h"
#include "filesystems/header_test_support.h"
#include "support/aligned_stream.h"

#include <tavo/base.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace quarn_test {
namespace {

// Checks how a header's load reads its boot sector, with one set of tests shared by FAT and exFAT.
// Each kind supplies a factory for an empty header and a builder for a valid sector, and a
// recording stream notes the position, size and buffer alignment of every read. The first suite
// varies granule and alignment, and the second varies where the volume starts and ends in the
// stream. A correct first cluster offset after the load shows that the right bytes arrived.
struct HeaderKind {
  const char* name;
  tavo::P<quarn::IFileSystemHeader> (*make)();
  Sector (*makeSector)();
  std::size_t rawBytes;
  int firstClusterOffset;
};

// 4 reserved sectors, 2 FATs of 250 and 32 sectors of root entries put the first cluster at sector
// 536.
const HeaderKind kFAT{"fat", [] { return tavo::P<quarn::IFileSystemHeader>(new quarn::CFATHeader()); },
                      makeFAT16Sector, sizeof(quarn::CFATHeader::Raw), 536 * 512};
// The cluster heap offset field holds 2048, counted in sectors of 512 bytes.
const HeaderKind kExFAT{"exfat", [] { return tavo::P<quarn::IFileSystemHeader>(new quarn::CExFATHeader()); },
                        makeExFATSector, sizeof(quarn::CExFATHeader::Raw), 2048 * 512};

struct ReadCase {
  HeaderKind kind;
  int granule;
  int alignment;
  std::size_t readBytes;
};

// GoogleTest needs a unique name for each row, so the name joins kind, granule and alignment.
std::string caseName(const testing::TestParamInfo<ReadCase>& instance) {
  return std::string(instance.param.kind.name) + "_granule_" + std::to_string(instance.param.granule) + "_align_" +
         std::to_string(instance.param.alignment);
}

class BootSectorRead : public testing::TestWithParam<ReadCase> {};

TEST_P(BootSectorRead, OneReadOfWholeGranulesIntoAlignedMemory) {
  const ReadCase& row = GetParam();
  Sector volume = row.kind.makeSector();
  // The volume is longer than the largest granule, so a 4096-byte read stays inside it; the bytes
  // after the sector are nonzero filler.
  volume.resize(8192, 0xEE);
  CAlignedTestStream stream(toBuffer(volume), row.granule, row.alignment);
  tavo::P<quarn::IFileSystemHeader> header = row.kind.make();
  header->load(stream);
  // This must be an ASSERT, because the lines below index the first read.
  ASSERT_EQ(stream.getReads().size(), 1u);
  EXPECT_EQ(stream.getReads()[0].position, 0u);
  EXPECT_EQ(stream.getReads()[0].size, row.readBytes);
  EXPECT_TRUE(stream.getReads()[0].bufferAligned);
  EXPECT_EQ(header->getFirstClusterOffsetBytes(), row.kind.firstClusterOffset);
}

// The expected size is the header's own size rounded up to whole granules: 353 bytes for FAT
// become 400 with a granule of 200, and 512 bytes for exFAT become 600.
INSTANTIATE_TEST_SUITE_P(Granules, BootSectorRead,
                         testing::Values(ReadCase{kFAT, 1, 1, 353}, ReadCase{kFAT, 200, 8, 400},
                                         ReadCase{kFAT, 512, 512, 512}, ReadCase{kFAT, 4096, 4096, 4096},
                                         ReadCase{kExFAT, 1, 1, 512}, ReadCase{kExFAT, 200, 8, 600},
                                         ReadCase{kExFAT, 512, 512, 512}, ReadCase{kExFAT, 4096, 4096, 4096}),
                         caseName);

class BootSectorPosition : public testing::TestWithParam<HeaderKind> {};

// A volume inside a larger stream is read where the caller put the stream; the header does not seek.
TEST_P(BootSectorPosition, ReadAtTheStreamsPositionWithoutSeeking) {
  const HeaderKind& kind = GetParam();
  // Zeros stand before the volume, so a header that went back to position 0 would find no valid
  // sector.
  Sector disk(4096, 0);
  Sector sector = kind.makeSector();
  disk.insert(disk.end(), sector.begin(), sector.end());
  CAlignedTestStream stream(toBuffer(disk), 512, 512);
  stream.setPosition(4096);
  tavo::P<quarn::IFileSystemHeader> header = kind.make();
  header->load(stream);
  ASSERT_EQ(stream.getReads().size(), 1u);
  EXPECT_EQ(stream.getReads()[0].position, 4096u);
  EXPECT_EQ(stream.getPosition(), 4096u + 512u);
  // The offset counts from the volume's start, so the 4096 bytes before it are not added.
  EXPECT_EQ(header->getFirstClusterOffsetBytes(), kind.firstClusterOffset);
}

// A stream that ends early gives zeros past its end, which no check accepts.
TEST_P(BootSectorPosition, StreamEndingInsideTheSectorIsRejected) {
  const HeaderKind& kind = GetParam();
  Sector sector = kind.makeSector();
  // Eleven bytes keep the jump and the name, so exFAT passes its name check and both kinds fail on
  // the zeros that follow.
  sector.resize(11);
  CAlignedTestStream stream(toBuffer(sector));
  EXPECT_THROW(kind.make()->load(stream), tavo::CError);
}

INSTANTIATE_TEST_SUITE_P(Headers, BootSectorPosition, testing::Values(kFAT, kExFAT),
                         RowName());

}  // namespace
}  // namespace quarn_test
