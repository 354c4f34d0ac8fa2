// The layout check on tables built field by field where no tool writes them: hostile counts and sizes, headers
// that misplace themselves, chains and tables long enough to reach the check's bounds, and failing streams.
#include "check/finding_codes.h"
#include "formats/disk_limits.h"
#include "support/aligned_stream.h"
#include "support/failing_stream.h"
#include "support/sector_builder.h"
#include "support/sfdisk_listing.h"
#include "support/tool_image.h"

#include <quarn/layout_check.h>
#include <quarn/tables.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using quarn_test::codesOf;
using quarn_test::GptDisk;
using quarn_test::GptHeaderFields;
using quarn_test::sorted;
using quarn_test::usedGptEntry;

tavo::P<quarn::LayoutFindings> examine(tavo::TBuffer<unsigned char>& image, std::uint64_t blockSize,
                                       std::uint64_t lengthBlocks) {
  tavo::CBufferStream stream(image, 2.0);
  return quarn::CLayoutCheck().examineStream(stream, quarn::CDiskGeometry(lengthBlocks, blockSize));
}

tavo::P<quarn::LayoutFindings> examine(const GptDisk& disk) {
  tavo::TBuffer<unsigned char> image = disk.image();
  return examine(image, disk.blockSize, disk.lengthBlocks);
}

struct BuiltTable {
  const char* name;
  std::function<void(GptDisk&)> build;
  std::vector<std::string> codes;
};

const std::vector<BuiltTable>& builtTables() {
  static const std::vector<BuiltTable> rows = {
      {"clean_512", [](GptDisk& disk) { disk.entries = {usedGptEntry(40, 99, u"a"), usedGptEntry(100, 2000, u"b")}; },
       {}},
      {"clean_4096",
       [](GptDisk& disk) {
         disk.blockSize = 4096;
         disk.lengthBlocks = 256;
         disk.entries = {usedGptEntry(6, 200, u"a", 2)};
       },
       {}},
      // Negative as the signed count the loading reads: no entry is read, nothing is refused.
      {"negative_entry_count",
       [](GptDisk& disk) {
         disk.editPrimary = disk.editBackup = [](GptHeaderFields& header) { header.entryCount = 0x80000000u; };
       },
       {"gpt-entry-count", "gpt-entry-count"}},
      {"entries_too_small",
       [](GptDisk& disk) {
         disk.editPrimary = disk.editBackup = [](GptHeaderFields& header) { header.entrySize = 64; };
       },
       {"gpt-entry-size", "gpt-entry-size"}},
      // 16 Mi entries of 128 bytes: 2 GiB, beyond what the loading reads.
      {"array_too_large",
       [](GptDisk& disk) {
         disk.editPrimary = disk.editBackup = [](GptHeaderFields& header) { header.entryCount = 16u * 1024 * 1024; };
       },
       {"gpt-entry-array-too-large", "gpt-entry-array-too-large"}},
      // Two entries of 8 MiB and a half: within the loading's bound, beyond the check's.
      {"array_beyond_check_bound",
       [](GptDisk& disk) {
         disk.entryCount = 2;
         disk.entrySize = 8 * 1024 * 1024 + 512;
         disk.lengthBlocks = 65600;
       },
       {"gpt-entry-array-unchecked", "gpt-entry-array-unchecked", "gpt-entry-size-not-power-of-two",
        "gpt-entry-size-not-power-of-two"}},
      // Entries of 136 bytes: one starts fewer than 128 bytes before the end of the first piece the check reads at
      // once, so its decoded bytes come from two reads.
      {"entry_across_reads",
       [](GptDisk& disk) {
         static_assert(quarn::limits::kGptEntryArrayPieceBytes % 136 < 128, "an entry crosses the piece's end");
         const std::uint32_t crossing = quarn::limits::kGptEntryArrayPieceBytes / 136;
         disk.entryCount = crossing + 1;
         disk.entrySize = 136;
         disk.lengthBlocks = 4096;
         disk.entries.assign(crossing + 1, quarn_test::GptEntryFields());
         disk.entries[0] = usedGptEntry(1000, 1100, u"a", 1);
         disk.entries[crossing] = usedGptEntry(1050, 1150, u"b", 2);
       },
       {"gpt-entry-size-not-power-of-two", "gpt-entry-size-not-power-of-two", "gpt-partitions-overlap"}},
      // Entries of 136 bytes over long runs of zeros, which the check passes unread: entry 91 has its first 48
      // bytes in a block with data and the rest in the run after it, entry 4096 lies after a run, and the entries
      // that cross into and out of the runs are zeros, not what was gathered before them.
      {"entries_around_zero_runs",
       [](GptDisk& disk) {
         disk.entryCount = 4096;
         disk.entrySize = 136;
         disk.lengthBlocks = 8192;
         disk.entries.assign(4096, quarn_test::GptEntryFields());
         disk.entries[0] = usedGptEntry(2000, 2100, u"a", 1);
         disk.entries[90] = usedGptEntry(2050, 2150, u"", 2);
         disk.entries[4095] = usedGptEntry(2120, 2200, u"c", 3);
       },
       {"gpt-entry-size-not-power-of-two", "gpt-entry-size-not-power-of-two", "gpt-partitions-overlap",
        "gpt-partitions-overlap"}},
      // Valid, but only sfdisk and the loading read entries wider than 128 bytes.
      {"entries_of_256_bytes",
       [](GptDisk& disk) {
         // 16 KiB, the array of 128 entries of 128 bytes.
         disk.entrySize = 256;
         disk.entryCount = 64;
         disk.entries = {usedGptEntry(100, 2000, u"a")};
       },
       {"gpt-entry-size-not-128", "gpt-entry-size-not-128"}},
      {"entries_of_512_bytes",
       [](GptDisk& disk) {
         disk.entrySize = 512;
         disk.entryCount = 32;
       },
       {"gpt-entry-size-not-128", "gpt-entry-size-not-128"}},
      {"array_beyond_disk",
       [](GptDisk& disk) {
         disk.editPrimary = [](GptHeaderFields& header) { header.entryArrayStartLBA = 0xFFFFFFFFFFFFFFF0ull; };
       },
       {"gpt-entry-array-beyond-disk"}},
      {"array_in_usable_range",
       [](GptDisk& disk) { disk.editPrimary = [](GptHeaderFields& header) { header.firstUsableLBA = 10; }; },
       {"gpt-entry-array-in-usable-range", "gpt-headers-disagree-usable-range"}},
      {"usable_range_reversed",
       [](GptDisk& disk) {
         disk.editPrimary = disk.editBackup = [](GptHeaderFields& header) {
           header.firstUsableLBA = 1000;
           header.lastUsableLBA = 100;
         };
       },
       {"gpt-usable-range-invalid", "gpt-usable-range-invalid"}},
      {"header_names_other_block",
       [](GptDisk& disk) { disk.editPrimary = [](GptHeaderFields& header) { header.currentLBA = 5; }; },
       {"gpt-header-location"}},
      {"alternate_points_to_primary",
       [](GptDisk& disk) { disk.editPrimary = [](GptHeaderFields& header) { header.otherLBA = 1; }; },
       {"gpt-backup-header-invalid", "gpt-backup-header-misplaced"}},
      // The loading keeps the entry with length 0.
      {"entry_ends_before_start", [](GptDisk& disk) { disk.entries = {usedGptEntry(500, 100, u"r")}; },
       {"gpt-partition-reversed"}},
      {"entry_ends_in_last_64bit_block",
       [](GptDisk& disk) { disk.entries = {usedGptEntry(100, 0xFFFFFFFFFFFFFFFFull, u"x")}; },
       {"gpt-partition-beyond-disk"}},
  };
  return rows;
}

class BuiltTables : public ::testing::TestWithParam<BuiltTable> {};

TEST_P(BuiltTables, FindingsNameTheFault) {
  GptDisk disk;
  GetParam().build(disk);
  EXPECT_EQ(codesOf(*examine(disk)), sorted(GetParam().codes));
}

// Every finding, whole, in order.
std::vector<std::string> findingTexts(const quarn::LayoutFindings& findings) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    const quarn::CLayoutFinding& finding = *findings[i];
    texts.push_back(finding.getCode().toUTF8() + " " + finding.getMessage().toUTF8() + " " +
                    std::to_string(finding.getStart()) + "+" + std::to_string(finding.getLength()));
  }
  return texts;
}

// The GPT of the image as the loading reads it; a table whose headers the loading refuses holds no array.
tavo::P<quarn::CGPTPartitionTable> loadedGPT(tavo::IInStream& stream, const GptDisk& disk) {
  tavo::P<quarn::CGPTPartitionTable> table(new quarn::CGPTPartitionTable(tavo::CUniqueID()));
  table->setEntryArrayCRCTaken(true);
  try {
    table->readFromDiskStream(stream, static_cast<int>(disk.blockSize), disk.lengthBlocks, true, true, true);
  } catch (const tavo::CError&) {
  }
  return table;
}

// Given the array the loading read, the check finds what it finds reading the array itself.
TEST_P(BuiltTables, TheLoadedArrayGivesTheSameFindings) {
  GptDisk disk;
  GetParam().build(disk);
  tavo::TBuffer<unsigned char> image = disk.image();
  tavo::CBufferStream stream(image, 2.0);
  tavo::P<quarn::CGPTPartitionTable> table = loadedGPT(stream, disk);
  quarn::CDiskGeometry geometry(disk.lengthBlocks, disk.blockSize);
  EXPECT_EQ(findingTexts(*quarn::CLayoutCheck().examineStream(stream, geometry, *table)),
            findingTexts(*examine(disk)));
}

INSTANTIATE_TEST_SUITE_P(Tables, BuiltTables, ::testing::ValuesIn(builtTables()),
                         [](const ::testing::TestParamInfo<BuiltTable>& row) { return row.param.name; });

TEST(LayoutCheckBounds, FindingsStopAtTheirCapWithACount) {
  GptDisk disk;
  disk.entryCount = 300;
  disk.entries.assign(300, usedGptEntry(100, 200, u"same"));
  tavo::P<quarn::LayoutFindings> findings = examine(disk);
  ASSERT_EQ(findings->getCount(), quarn::limits::kMaxFindings + 1);
  EXPECT_EQ((*findings)[0]->getCode().toUTF8(), "gpt-partitions-overlap");
  EXPECT_EQ((*findings)[quarn::limits::kMaxFindings]->getCode().toUTF8(), "check-findings-truncated");
  EXPECT_EQ((*findings)[quarn::limits::kMaxFindings]->getMessage().toUTF8(), "Further findings left out: 43.");
}

// Records two blocks apart, each with a one-block logical partition behind it, linked on past the last partition
// number, 255: the 252nd record is the first left out.
TEST(LayoutCheckBounds, ExtendedChainStopsWhereNumbersRunOut) {
  const std::uint32_t records = 300;
  tavo::TBuffer<unsigned char> image(static_cast<std::size_t>((2 * records + 2) * 512), -1);
  quarn_test::MbrSector mbr;
  mbr.entries[0] = quarn_test::usedMbrEntry(0x05, 1, 2 * records);
  quarn_test::putBytes(image, 0, mbr.bytes());
  for (std::uint32_t i = 0; i < records; ++i) {
    quarn_test::MbrSector record;
    record.entries[0] = quarn_test::usedMbrEntry(0x83, 1, 1);
    record.entries[1] = quarn_test::usedMbrEntry(0x05, 2 * (i + 1), 2);
    quarn_test::putBytes(image, (1 + 2 * i) * 512, record.bytes());
  }
  tavo::P<quarn::LayoutFindings> findings = examine(image, 512, 2 * records + 2);
  ASSERT_EQ(codesOf(*findings), std::vector<std::string>{"ebr-chain-too-long"});
  EXPECT_EQ((*findings)[0]->getStart(), 1u + 2 * 251);
  EXPECT_EQ((*findings)[0]->getLength(), 1u);
}

// Records one block apart that only link on: Linux gives up after 100 of them, and the 101st is the first left out.
TEST(LayoutCheckBounds, ExtendedChainStopsAfterRecordsWithoutAPartition) {
  const std::uint32_t records = 150;
  tavo::TBuffer<unsigned char> image(static_cast<std::size_t>((records + 2) * 512), -1);
  quarn_test::MbrSector mbr;
  mbr.entries[0] = quarn_test::usedMbrEntry(0x0F, 1, records);
  quarn_test::putBytes(image, 0, mbr.bytes());
  for (std::uint32_t i = 0; i < records; ++i) {
    quarn_test::MbrSector record;
    record.entries[1] = quarn_test::usedMbrEntry(0x05, i + 1, 1);
    quarn_test::putBytes(image, (1 + i) * 512, record.bytes());
  }
  tavo::P<quarn::LayoutFindings> findings = examine(image, 512, records + 2);
  ASSERT_EQ(codesOf(*findings), std::vector<std::string>{"ebr-chain-too-long"});
  EXPECT_EQ((*findings)[0]->getStart(), 101u);
}

TEST(LayoutCheckFindings, CorruptPrimaryArrayIsNamedWithItsBlocks) {
  GptDisk disk;
  disk.entries = {usedGptEntry(40, 99, u"a")};
  tavo::TBuffer<unsigned char> image = disk.image();
  image.getData()[2 * 512 + 56] ^= 0xFF;
  tavo::P<quarn::LayoutFindings> findings = examine(image, 512, disk.lengthBlocks);
  ASSERT_EQ(codesOf(*findings), std::vector<std::string>{"gpt-primary-array-crc"});
  const quarn::CLayoutFinding& finding = *(*findings)[0];
  EXPECT_EQ(finding.getSeverity(), quarn::CLayoutFinding::SEVERITY_ERROR);
  EXPECT_EQ(finding.getStart(), 2u);
  EXPECT_EQ(finding.getLength(), 32u);
  EXPECT_NE(finding.getMessage().toUTF8().find("the loading reads it as it is"), std::string::npos);
}

// The primary array the loading read whole, CRC32 and entries, is not read again; the alternate one is. A damaged
// array is named from the loading's CRC32 as from the check's own.
TEST(LayoutCheckFindings, TheLoadedPrimaryArrayIsNotReadAgain) {
  GptDisk disk;
  disk.entries = {usedGptEntry(40, 99, u"a"), usedGptEntry(100, 50, u"r")};
  tavo::TBuffer<unsigned char> image = disk.image();
  image.getData()[2 * 512 + 56] ^= 0xFF;
  tavo::CBufferStream loading(image, 2.0);
  tavo::P<quarn::CGPTPartitionTable> table = loadedGPT(loading, disk);
  quarn_test::CAlignedTestStream checking(image);
  tavo::P<quarn::LayoutFindings> findings =
      quarn::CLayoutCheck().examineStream(checking, quarn::CDiskGeometry(disk.lengthBlocks, 512), *table);
  EXPECT_EQ(findingTexts(*findings), findingTexts(*examine(image, 512, disk.lengthBlocks)));
  EXPECT_EQ(codesOf(*findings), sorted({"gpt-primary-array-crc", "gpt-partition-reversed"}));
  EXPECT_FALSE(checking.wasRead(2 * 512, 32 * 512));
  EXPECT_TRUE(checking.wasRead((disk.lengthBlocks - 33) * 512, 32 * 512));

  // A loading not asked for the CRC32 takes none, and the check then reads the array itself, to the same findings.
  tavo::P<quarn::CGPTPartitionTable> plain(new quarn::CGPTPartitionTable(tavo::CUniqueID()));
  tavo::CBufferStream plainLoading(image, 2.0);
  plain->readFromDiskStream(plainLoading, 512, disk.lengthBlocks, true, true, true);
  quarn::CGPTPartitionTable::LoadedEntryArray loaded;
  EXPECT_FALSE(plain->getLoadedEntryArray(loaded));
  quarn_test::CAlignedTestStream rechecking(image);
  EXPECT_EQ(findingTexts(*quarn::CLayoutCheck().examineStream(rechecking, quarn::CDiskGeometry(disk.lengthBlocks, 512),
                                                               *plain)),
            findingTexts(*findings));
  EXPECT_TRUE(rechecking.wasRead(2 * 512, 32 * 512));
}

// sgdisk loads such a GPT; the readers see no table at all.
TEST(LayoutCheckFindings, GPTBehindBlockWithoutBootSignatureIsNamed) {
  GptDisk disk;
  tavo::TBuffer<unsigned char> image = disk.image();
  image.getData()[510] = 0;
  tavo::P<quarn::LayoutFindings> findings = examine(image, 512, disk.lengthBlocks);
  ASSERT_EQ(codesOf(*findings), std::vector<std::string>{"mbr-hides-gpt"});
  EXPECT_EQ((*findings)[0]->getSeverity(), quarn::CLayoutFinding::SEVERITY_WARNING);
  EXPECT_NE((*findings)[0]->getMessage().toUTF8().find("the readers find no table"), std::string::npos);
}

// Messages name the slots, as the partitioning tools number the entries, also behind an empty slot.
TEST(LayoutCheckFindings, MBREntriesAreNamedBySlot) {
  tavo::TBuffer<unsigned char> image(2048 * 512, -1);
  quarn_test::MbrSector mbr;
  mbr.entries[1] = quarn_test::usedMbrEntry(0x83, 100, 200);
  mbr.entries[3] = quarn_test::usedMbrEntry(0x07, 250, 100);
  quarn_test::putBytes(image, 0, mbr.bytes());
  tavo::P<quarn::LayoutFindings> findings = examine(image, 512, 2048);
  ASSERT_EQ(codesOf(*findings), std::vector<std::string>{"mbr-entries-overlap"});
  EXPECT_EQ((*findings)[0]->getMessage().toUTF8(),
            "MBR entry 4 (blocks 250 to 349) overlaps MBR entry 2 (blocks 100 to 299).");
  EXPECT_EQ((*findings)[0]->getStart(), 250u);
  EXPECT_EQ((*findings)[0]->getLength(), 100u);
}

// The table of 256-byte entries is sfdisk's to read, and sgdisk's refusal of it is what the warning says.
TEST(LayoutCheckFindings, EntriesOf256BytesAreReadBySfdiskAndRefusedBySgdisk) {
  QUARN_REQUIRE_TOOL("sfdisk");
  QUARN_REQUIRE_TOOL("sgdisk");
  GptDisk disk;
  disk.entrySize = 256;
  disk.entryCount = 64;
  disk.entries = {usedGptEntry(100, 2000, u"a")};
  tavo::TBuffer<unsigned char> image = disk.image();
  quarn_test::TempDirectory scratch;
  std::string path = scratch.getFilePath("disk.img");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.getData()),
                                              static_cast<std::streamsize>(image.getUsed()));
  nlohmann::json listing = quarn_test::sfdiskListing(path);
  ASSERT_EQ(listing["partitions"].size(), 1u) << listing.dump(1);
  EXPECT_EQ(listing["partitions"][0]["start"], 100);
  quarn_test::CommandResult sgdisk = quarn_test::runCommandResult("sgdisk -p '" + path + "' 2>&1");
  EXPECT_NE(sgdisk.output.find("supports only 128-byte entries"), std::string::npos) << sgdisk.output;
  EXPECT_NE(sgdisk.output.find("Creating new GPT entries in memory"), std::string::npos) << sgdisk.output;
  tavo::P<quarn::LayoutFindings> findings = examine(image, 512, disk.lengthBlocks);
  ASSERT_EQ(codesOf(*findings), (std::vector<std::string>{"gpt-entry-size-not-128", "gpt-entry-size-not-128"}));
  EXPECT_EQ((*findings)[0]->getSeverity(), quarn::CLayoutFinding::SEVERITY_WARNING);
  EXPECT_NE((*findings)[0]->getMessage().toUTF8().find("the Linux kernel and gptfdisk (sgdisk) read only entries of 128"),
            std::string::npos);
}

TEST(LayoutCheckFindings, DisksWithoutATableGiveNone) {
  tavo::TBuffer<unsigned char> blank(64 * 512, -1);
  EXPECT_EQ(examine(blank, 512, 64)->getCount(), 0u);
  EXPECT_EQ(examine(blank, 512, 0)->getCount(), 0u);
}

TEST(LayoutCheckErrors, StreamFailurePassesThrough) {
  GptDisk disk;
  quarn_test::CFailingStream stream(disk.image(), (disk.lengthBlocks - 1) * 512);
  EXPECT_EQ(quarn_test::thrownMessage([&] {
              quarn::CLayoutCheck().examineStream(stream, quarn::CDiskGeometry(disk.lengthBlocks, 512));
            }),
            quarn_test::CFailingStream::kFailureMessage);
}

TEST(LayoutCheckErrors, BlockSizeOutsideTheReadersRangeIsRefused) {
  tavo::TBuffer<unsigned char> blank(4096, -1);
  tavo::CBufferStream stream(blank, 2.0);
  EXPECT_THROW(quarn::CLayoutCheck().examineStream(stream, quarn::CDiskGeometry(8, 100)), tavo::CInvalidArgError);
}

}  // namespace
