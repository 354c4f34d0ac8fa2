// The raw reader on images made by the partitioning and formatting tools, compared with the tools' own listings.
#include "support/aligned_stream.h"
#include "support/failing_stream.h"
#include "support/sector_builder.h"
#include "support/sfdisk_listing.h"
#include "support/table_extents.h"
#include "support/tool_image.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/streams.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quarn::CDiskExtent;
using quarn::CGPTPartition;
using quarn::CMBRPartition;
using quarn_test::extentsOf;
using quarn_test::partitionsOf;
using quarn_test::runCommand;
using quarn_test::sfdiskListing;
using quarn_test::TempDirectory;

// 131072 blocks of 512 bytes; the block numbers in the scripts below must stay under that.
constexpr std::uint64_t kImageBytes = 64ull * 1024 * 1024;

// Gives each test its own sparse image and reader. A test writes the image first, with
// partition(), a formatting tool or overwrite(), and then calls read(); the reader sees nothing
// written after that until read() is called again.
class RawReaderImages : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARN_REQUIRE_TOOL("sfdisk");
    image = directory.getFilePath("disk.img");
    quarn_test::makeSparseFile(image, kImageBytes);
  }
  // The script is printf's format string inside single quotes: the doubled backslashes in the C++
  // literals reach printf as \n and become line ends. A script holding a single quote or a percent
  // sign would break the command.
  void partition(const std::string& script) {
    runCommand("printf '" + script + "' | sfdisk --quiet '" + image + "'");
  }
  void read() { reader.readFromDisk(image.c_str()); }
  // Overwrites bytes of the image at offset.
  void overwrite(std::uint64_t offset, const std::string& bytes) {
    // Opening for both input and output keeps the file's other bytes; output alone would truncate
    // the image to nothing.
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  TempDirectory directory;
  std::string image;
  // One reader serves every read() of a test, so a second call also shows what is left over from
  // the first.
  quarn::CPartitionTableReader_Own reader;
};

// The second entry sets attribute bits, and the third has a name outside ASCII, so flags and the
// conversion of names to UTF-8 are compared as well as positions.
const char* const kGPTScript =
    "label: gpt\\n"
    "start=2048, size=2048, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=\"EFI system\"\\n"
    "start=4096, size=8192, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name=\"root\", "
    "attrs=\"RequiredPartition GUID:60,63\"\\n"
    "start=16384, size=4096, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name=\"Données\"\\n";

// Expects 512-byte blocks and a 128-entry array. The ASSERT macros in here return from this helper
// only, so the calling test goes on after one fails.
void expectGPTAgreesWithListing(const tavo::P<quarn::CGPTPartitionTable>& table, const nlohmann::json& listing,
                                std::uint64_t diskBlocks) {
  EXPECT_EQ(table->getDiskSignatureString().toUTF8(), listing["id"].get<std::string>());
  std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*table);
  ASSERT_GE(extents.size(), 2u);
  EXPECT_EQ(extents[0]->getExtentType(), CDiskExtent::EXTENT_PARTITION_TABLE);
  EXPECT_EQ(extents[0]->getStart(), 0u);
  // Block 0, the primary header and 32 blocks of entries: 1 + 1 + 32 = 34.
  EXPECT_EQ(extents[0]->getLength(), 34u);
  // The backup area has no counterpart to block 0, so it is 32 blocks of entries and one header.
  // On the 131072-block image it starts at 131039 and ends with the disk.
  EXPECT_EQ(extents[1]->getStart(), diskBlocks - 33);
  EXPECT_EQ(extents[1]->getLength(), 33u);

  std::vector<tavo::P<CGPTPartition>> partitions = partitionsOf<CGPTPartition>(*table);
  const nlohmann::json& expected = listing["partitions"];
  // The loop below indexes both lists with the same i, so unequal counts have to stop the check
  // here.
  ASSERT_EQ(partitions.size(), expected.size());
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(partitions[i]->getStart(), expected[i]["start"].get<std::uint64_t>());
    EXPECT_EQ(partitions[i]->getLength(), expected[i]["size"].get<std::uint64_t>());
    EXPECT_EQ(partitions[i]->getBlockSize(), 512u);
    EXPECT_EQ(partitions[i]->getGPTType().toString().toUTF8(), expected[i]["type"].get<std::string>());
    // An entry without a name or attributes may lack the key in the listing, so a missing key
    // counts as an empty string.
    EXPECT_EQ(partitions[i]->getGPTName().toUTF8(), expected[i].value("name", ""));
    EXPECT_EQ(partitions[i]->getGPTFlags(), quarn_test::sfdiskAttributeBits(expected[i].value("attrs", "")));
    EXPECT_EQ(partitions[i]->getVolumeLabel(), "");
  }
}

TEST(RawReader, NewReaderHoldsNothing) {
  quarn::CPartitionTableReader_Own reader;
  EXPECT_FALSE(reader.getDiskGeometry());
  EXPECT_FALSE(reader.getDefaultTable());
  EXPECT_FALSE(reader.getMBRTable());
  EXPECT_FALSE(reader.getGPTTable());
}

TEST_F(RawReaderImages, MBRAgreesWithSfdisk) {
  partition(
      "label: dos\\nlabel-id: 0x1f0\\n"
      "start=2048, size=4096, type=7, bootable\\n"
      "start=8192, size=8192, type=c\\n"
      "start=16384, size=16384, type=f\\n"
      "start=18432, size=2048, type=83\\n");
  read();
  ASSERT_TRUE(reader.getMBRTable());
  EXPECT_FALSE(reader.getGPTTable());
  EXPECT_EQ(reader.getDefaultTable(), reader.getMBRTable());
  // The signature is expected as bare hexadecimal, without the 0x prefix or leading zeros.
  EXPECT_EQ(reader.getMBRTable()->getDiskSignatureString(), "1f0");
  EXPECT_EQ(reader.getDiskGeometry()->getLength(), kImageBytes / 512);

  // The three primaries and the extended container, not the logical partition inside it, then block 0.
  nlohmann::json listing = sfdiskListing(image);
  std::vector<tavo::P<CMBRPartition>> partitions = partitionsOf<CMBRPartition>(*reader.getDefaultTable());
  ASSERT_EQ(partitions.size(), 3u);
  // The listing has a fourth entry, the logical partition at 18432 inside the container that spans
  // 16384 to 32767. The loop stops after three, so that entry is not compared.
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& expected = listing["partitions"][i];
    EXPECT_EQ(partitions[i]->getStart(), expected["start"].get<std::uint64_t>());
    EXPECT_EQ(partitions[i]->getLength(), expected["size"].get<std::uint64_t>());
    // sfdisk lists MBR types as hexadecimal text without a prefix, such as "c", so base 16 has to
    // be given.
    EXPECT_EQ(partitions[i]->getMBRType(), std::stoi(expected["type"].get<std::string>(), nullptr, 16));
    EXPECT_EQ(partitions[i]->isBootPartition(), expected.value("bootable", false));
  }
  EXPECT_TRUE(partitions[2]->isContainerPartition());
  std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*reader.getDefaultTable());
  // In an MBR table the extent of the table itself comes after the partitions, whereas a GPT table
  // puts its two areas first.
  ASSERT_EQ(extents.size(), 4u);
  EXPECT_EQ(extents[3]->getExtentType(), CDiskExtent::EXTENT_PARTITION_TABLE);
  EXPECT_EQ(extents[3]->getStart(), 0u);
  EXPECT_EQ(extents[3]->getLength(), 1u);
}

TEST_F(RawReaderImages, GPTAgreesWithSfdisk) {
  partition(kGPTScript);
  read();
  EXPECT_FALSE(reader.getMBRTable());
  ASSERT_TRUE(reader.getGPTTable());
  EXPECT_EQ(reader.getDefaultTable(), reader.getGPTTable());
  expectGPTAgreesWithListing(reader.getGPTTable(), sfdiskListing(image), kImageBytes / 512);
}

TEST_F(RawReaderImages, CorruptPrimaryHeaderFallsBackToBackup) {
  partition(kGPTScript);
  // The listing is taken while the primary header is still intact, so the expected values don't
  // depend on how sfdisk treats a damaged one.
  nlohmann::json listing = sfdiskListing(image);
  // The header starts at byte 512 and its CRC field lies 16 bytes in, so four bytes from 528 are
  // replaced. The signature before them stays, and only the checksum can give the damage away.
  overwrite(512 + 16, "\xde\xad\xbe\xef");  // the primary header's CRC
  read();
  ASSERT_TRUE(reader.getGPTTable());
  expectGPTAgreesWithListing(reader.getGPTTable(), listing, kImageBytes / 512);
}

TEST_F(RawReaderImages, BothHeadersCorruptIsAnErrorAndLeavesNoTable) {
  partition(kGPTScript);
  // This hits the first four bytes of the primary header's signature, and the next line does the
  // same to the backup header, which fills the last 512 bytes of the image.
  overwrite(512, "XXXX");
  overwrite(kImageBytes - 512, "XXXX");
  try {
    read();
    // Reached only when read() returns normally; FAIL() then leaves the test, so the checks after
    // the handler run only once an error has been caught.
    FAIL() << "no error";
  } catch (const tavo::CError& error) {
    EXPECT_EQ(error.getMessage(),
              "GPT header AND GPT backup header seem to be corrupted. Refusing to load partition information.");
  }
  // The geometry survives the failed read while both tables stay empty, so a caller can still tell
  // the size of a disk whose table was refused.
  EXPECT_TRUE(reader.getDiskGeometry());
  EXPECT_FALSE(reader.getMBRTable());
  EXPECT_FALSE(reader.getGPTTable());
}

TEST_F(RawReaderImages, HybridMBRKeepsBothTables) {
  QUARN_REQUIRE_TOOL("sgdisk");
  partition(kGPTScript);
  // Copies GPT partition 1 into the MBR next to an entry of type 0xEE, so block 0 describes one
  // real partition as well as the GPT.
  runCommand("sgdisk --hybrid=1 '" + image + "'");
  read();
  ASSERT_TRUE(reader.getGPTTable());
  ASSERT_TRUE(reader.getMBRTable());
  // With both tables present the GPT is the default one.
  EXPECT_EQ(reader.getDefaultTable(), reader.getGPTTable());
  std::vector<tavo::P<CMBRPartition>> mbr = partitionsOf<CMBRPartition>(*reader.getMBRTable());
  ASSERT_EQ(mbr.size(), 2u);
  // The order of the two MBR entries is left open: the 0xEE entry may be in either slot, and the
  // other one is then compared with GPT partition 1.
  std::vector<unsigned> types{mbr[0]->getMBRType(), mbr[1]->getMBRType()};
  EXPECT_NE(std::find(types.begin(), types.end(), 0xEEu), types.end());
  tavo::P<quarn::CMBRPartition> hybrid = mbr[0]->getMBRType() == 0xEE ? mbr[1] : mbr[0];
  EXPECT_EQ(hybrid->getStart(), 2048u);
  EXPECT_EQ(hybrid->getLength(), 2048u);
}

TEST_F(RawReaderImages, MBRWithBootCodeStillParses) {
  partition("label: dos\\nstart=2048, size=4096, type=83\\n");
  // Only bytes 0 to 2 change. The partition entries start at byte 446, so the table sfdisk wrote
  // is untouched.
  overwrite(0, std::string("\xeb\x63\x90", 3));  // boot code that begins with a jump, as boot loaders' do
  read();
  ASSERT_TRUE(reader.getMBRTable());
  EXPECT_EQ(partitionsOf<CMBRPartition>(*reader.getMBRTable()).size(), 1u);
}

TEST_F(RawReaderImages, ReadingAgainReplacesEverything) {
  partition(kGPTScript);
  read();
  ASSERT_TRUE(reader.getGPTTable());
  // Keeps the first table referenced across the second read, so the check at the end can tell
  // whether the reader replaced its table or altered the one it had handed out.
  tavo::P<quarn::CGPTPartitionTable> first = reader.getGPTTable();
  partition("label: dos\\nstart=2048, size=4096, type=83\\n");
  read();
  EXPECT_FALSE(reader.getGPTTable());
  ASSERT_TRUE(reader.getMBRTable());
  EXPECT_EQ(reader.getDefaultTable(), reader.getMBRTable());
  EXPECT_EQ(partitionsOf<CGPTPartition>(*first).size(), 3u);  // a table handed out stays as it was
}

// A disk formatted without a partition table: its boot sector ends in 0x55 0xAA too, and its boot code must not
// be read as partitions.
struct WholeDiskVolume {
  const char* name;
  const char* tool;
  const char* command;
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class RawReaderWholeDiskVolume : public RawReaderImages, public ::testing::WithParamInterface<WholeDiskVolume> {};

TEST_P(RawReaderWholeDiskVolume, ReadsAsDiskWithoutTable) {
  QUARN_REQUIRE_TOOL(GetParam().tool);
  runCommand(std::string(GetParam().command) + " '" + image + "' >/dev/null 2>&1");
  // Guards against an empty pass: the blank image would also read as a disk without a table, so
  // the test first makes sure that the tool wrote a boot sector with its end mark.
  ASSERT_EQ(quarn_test::readFileStart(image, 512)[510], 0x55);
  read();
  // A disk without a table is not an error: the read returns, the geometry is there and all three
  // table getters are empty.
  ASSERT_TRUE(reader.getDiskGeometry());
  EXPECT_EQ(reader.getDiskGeometry()->getLength(), kImageBytes / 512);
  EXPECT_FALSE(reader.getMBRTable());
  EXPECT_FALSE(reader.getGPTTable());
  EXPECT_FALSE(reader.getDefaultTable());
}

INSTANTIATE_TEST_SUITE_P(Formats, RawReaderWholeDiskVolume,
                         ::testing::Values(WholeDiskVolume{"fat12", "mkfs.fat", "mkfs.fat -F 12"},
                                           WholeDiskVolume{"fat16", "mkfs.fat", "mkfs.fat -F 16"},
                                           WholeDiskVolume{"fat32", "mkfs.fat", "mkfs.fat -F 32"},
                                           WholeDiskVolume{"exfat", "mkfs.exfat", "mkfs.exfat"},
                                           WholeDiskVolume{"ntfs", "mkntfs", "mkntfs --fast --force"}),
                         [](const ::testing::TestParamInfo<WholeDiskVolume>& row) { return row.param.name; });

// A disk that held a whole-disk volume and was partitioned later: sfdisk keeps the boot sector's bytes around its
// table, and the table is what the disk holds.
struct PartitionedAfterVolume {
  const char* name;
  const char* tool;
  const char* format;
  const char* script;
};

// Each case formats the whole image with one tool and then lets sfdisk write a table over it, so
// block 0 carries signs of both a volume and a table.
class RawReaderPartitionedAfterVolume : public RawReaderImages,
                                        public ::testing::WithParamInterface<PartitionedAfterVolume> {};

TEST_P(RawReaderPartitionedAfterVolume, ReadsTheTableSfdiskWrote) {
  QUARN_REQUIRE_TOOL(GetParam().tool);
  runCommand(std::string(GetParam().format) + " '" + image + "' >/dev/null 2>&1");
  // Eleven bytes cover the 3-byte jump and the 8-byte file system id, the part of the boot sector
  // that could make the reader take the disk for a volume.
  std::vector<unsigned char> bootSector = quarn_test::readFileStart(image, 11);
  partition(GetParam().script);
  // If sfdisk had cleared these bytes, the read below would meet an ordinary partitioned disk and
  // the case would prove nothing.
  ASSERT_EQ(quarn_test::readFileStart(image, 11), bootSector) << "the boot sector's bytes are gone";
  read();
  ASSERT_TRUE(reader.getDefaultTable());
  nlohmann::json listing = sfdiskListing(image);
  std::vector<tavo::P<quarn::CPartition>> partitions = partitionsOf<quarn::CPartition>(*reader.getDefaultTable());
  // The counts can match because the scripts create no logical partitions, which the raw reader
  // would leave out.
  ASSERT_EQ(partitions.size(), listing["partitions"].size());
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(partitions[i]->getStart(), listing["partitions"][i]["start"].get<std::uint64_t>());
    EXPECT_EQ(partitions[i]->getLength(), listing["partitions"][i]["size"].get<std::uint64_t>());
  }
  if (listing["label"] == "gpt") {
    EXPECT_FALSE(reader.getMBRTable());
    ASSERT_TRUE(reader.getGPTTable());
    EXPECT_EQ(reader.getGPTTable()->getDiskSignatureString().toUTF8(), listing["id"].get<std::string>());
  } else {
    EXPECT_FALSE(reader.getGPTTable());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RawReaderPartitionedAfterVolume,
    ::testing::Values(
        PartitionedAfterVolume{"fat32_then_mbr", "mkfs.fat", "mkfs.fat -F 32",
                               "label: dos\\nstart=2048, size=4096, type=83\\nstart=8192, size=8192, type=7\\n"},
        PartitionedAfterVolume{"exfat_then_mbr", "mkfs.exfat", "mkfs.exfat",
                               "label: dos\\nstart=2048, size=4096, type=7, bootable\\n"},
        PartitionedAfterVolume{"ntfs_then_gpt", "mkntfs", "mkntfs --fast --force", kGPTScript}),
    [](const ::testing::TestParamInfo<PartitionedAfterVolume>& row) { return row.param.name; });

// mkfs.fat --mbr=y puts one bootable FAT32 entry over the whole disk into the volume's own boot sector, as Windows
// wants on fixed disks: the disk reads as an MBR with that entry.
TEST_F(RawReaderImages, FATBootSectorWithAnEntryOverTheDiskIsAnMBR) {
  QUARN_REQUIRE_TOOL("mkfs.fat");
  runCommand("mkfs.fat -F 32 --mbr=y '" + image + "' >/dev/null");
  read();
  ASSERT_TRUE(reader.getMBRTable());
  EXPECT_FALSE(reader.getGPTTable());
  std::vector<tavo::P<CMBRPartition>> partitions = partitionsOf<CMBRPartition>(*reader.getMBRTable());
  ASSERT_EQ(partitions.size(), 1u);
  // The entry starts at block 0 and so covers the very sector that holds it; the reader has to
  // accept that start instead of taking the entry for an unused one.
  EXPECT_EQ(partitions[0]->getStart(), 0u);
  EXPECT_EQ(partitions[0]->getLength(), kImageBytes / 512);
  EXPECT_EQ(partitions[0]->getMBRType(), 0x0C);
  EXPECT_TRUE(partitions[0]->isBootPartition());
}

// Block 0 with a volume's jump and file system id at byte 3, and the entries of the rows.
struct VolumeIDCase {
  // A row pairs what block 0 holds with the verdict expected of the reader; isMBR false means that
  // no MBR table may come out.
  const char* name;
  const char* fileSystemID;
  std::array<quarn_test::MbrEntry, 4> entries;
  // A status byte no partitioning tool writes, put into slot 3.
  bool oddStatusByte;
  bool isMBR;
};

TEST(RawReader, VolumeIDAtByte3CountsOnlyWithoutAcceptedEntriesOrWithAnOddStatusByte) {
  // The entry covers blocks 2048 to 6143, inside the 1048576 blocks of the geometry passed below,
  // so its range gives no reason to refuse it.
  quarn_test::MbrEntry data = quarn_test::usedMbrEntry(0x07, 2048, 4096, true);
  const VolumeIDCase cases[] = {
      {"ntfs id, one entry", "NTFS    ", {data}, false, true},
      {"exfat id, one entry", "EXFAT   ", {data}, false, true},
      {"ntfs id, no entry", "NTFS    ", {}, false, false},
      {"exfat id, one entry, odd status", "EXFAT   ", {data}, true, false},
      {"ntfs id, one entry, odd status", "NTFS    ", {data}, true, false},
  };
  for (const VolumeIDCase& row : cases) {
    SCOPED_TRACE(row.name);
    quarn_test::MbrSector sector;
    sector.entries = row.entries;
    quarn_test::Bytes bytes = sector.bytes();
    const unsigned char jump[] = {0xEB, 0x52, 0x90};
    std::copy(std::begin(jump), std::end(jump), bytes.begin());
    // Copies exactly eight characters, which is why the shorter names in the rows are padded with
    // spaces. They land in bytes 3 to 10, clear of the entries at 446.
    std::copy(row.fileSystemID, row.fileSystemID + 8, bytes.begin() + 3);
    if (row.oddStatusByte) {
      // Slot 3 starts at 446 + 3 * 16 = 494, and its first byte is the status. 0x41 is neither
      // 0x00 (inactive) nor 0x80 (active).
      bytes[494] = 0x41;
    }
    // The stream holds eight blocks, far fewer than the geometry claims: enough for the read of
    // blocks 0 and 1, while the partition's own blocks are absent.
    bytes.resize(8 * 512);
    tavo::TBuffer<unsigned char> image = quarn_test::toBuffer(bytes);
    tavo::CBufferStream stream(image, 2.0);
    quarn::CPartitionTableReader_Own reader;
    reader.readFromStream(stream, quarn::CDiskGeometry(1 << 20, 512));
    ASSERT_EQ(static_cast<bool>(reader.getMBRTable()), row.isMBR);
    if (row.isMBR) {
      EXPECT_EQ(partitionsOf<CMBRPartition>(*reader.getMBRTable()).size(), 1u);
    }
  }
}

// A protective entry leads to the GPT whatever else block 0 holds.
TEST(RawReader, ProtectiveEntryInAVolumeBootSectorLeadsToTheGPT) {
  quarn_test::GptDisk disk;
  disk.entries = {quarn_test::usedGptEntry(64, 127, u"data", 3)};
  tavo::TBuffer<unsigned char> image = disk.image();
  const unsigned char volumeStart[] = {0xEB, 0x52, 0x90, 'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '};
  std::copy(std::begin(volumeStart), std::end(volumeStart), image.getData());
  // Byte 478 is the status byte of slot 2, 446 + 2 * 16. Together with the NTFS id this is the mix
  // that keeps block 0 from counting as an MBR in the test above, yet here the GPT must still be
  // found.
  image.getData()[478] = 0x41;
  tavo::CBufferStream stream(image, 2.0);
  quarn::CPartitionTableReader_Own reader;
  reader.readFromStream(stream, quarn::CDiskGeometry(disk.lengthBlocks, 512));
  ASSERT_TRUE(reader.getGPTTable());
  EXPECT_EQ(partitionsOf<CGPTPartition>(*reader.getGPTTable()).size(), 1u);
}

// Block 1 is read with block 0 for the GPT header's sake, but an MBR disk whose block 1 cannot be read still
// reads, and a GPT disk fails with the error of its header's read.
TEST(RawReader, AnUnreadableBlock1FailsOnlyAGPTDisk) {
  quarn_test::MbrSector sector;
  sector.entries[0] = quarn_test::usedMbrEntry(0x07, 2048, 4096, true);
  // At this block size, byte 512 is where block 1 begins.
  quarn_test::CFailingStream mbrDisk(quarn_test::toBuffer(sector.bytes()), 512);
  quarn::CPartitionTableReader_Own reader;
  reader.readFromStream(mbrDisk, quarn::CDiskGeometry(8192, 512));
  ASSERT_TRUE(reader.getMBRTable());
  EXPECT_EQ(partitionsOf<CMBRPartition>(*reader.getMBRTable()).size(), 1u);
  EXPECT_FALSE(reader.getGPTTable());

  quarn_test::GptDisk disk;
  disk.entries = {quarn_test::usedGptEntry(64, 127, u"data", 3)};
  quarn_test::CFailingStream gptDisk(disk.image(), 512);
  const quarn::CDiskGeometry gptGeometry(disk.lengthBlocks, 512);
  // The reader still holds the MBR table of the first disk when this read starts. Comparing the
  // message shows that the stream's own error comes out, not one about corrupt headers.
  EXPECT_EQ(quarn_test::thrownMessage([&] { reader.readFromStream(gptDisk, gptGeometry); }),
            quarn_test::CFailingStream::kFailureMessage);
}

// Blocks 0 and 1 come in one read and the header is taken from it: a GPT by stream takes that read and the entry
// array's, kept to the stream's granule and alignment, whatever the block size.
TEST(RawReader, AGPTTakesOneReadForItsLeadingBlocksAndOneForItsEntries) {
  struct Case {
    std::size_t blockSize;
    int granule;
    int align;
  };
  // The rows include an alignment larger than the block (8192 over 512), a block exactly as large
  // as the 16384-byte entry array, and a block four times that size with a granule of only 512.
  const Case cases[] = {{512, 1, 1}, {512, 512, 512}, {4096, 4096, 4096}, {512, 512, 8192}, {16384, 16384, 16384},
                        {65536, 512, 512}};
  for (const Case& row : cases) {
    SCOPED_TRACE(std::to_string(row.blockSize) + " granule " + std::to_string(row.granule) + " align " +
                 std::to_string(row.align));
    quarn_test::GptDisk disk;
    disk.blockSize = row.blockSize;
    disk.lengthBlocks = 256;
    disk.entries = {quarn_test::usedGptEntry(64, 127, u"data", 3)};
    tavo::P<quarn_test::CAlignedTestStream> stream(
        new quarn_test::CAlignedTestStream(disk.image(), row.granule, row.align));
    quarn::CPartitionTableReader_Own reader;
    reader.readFromStream(*stream, quarn::CDiskGeometry(disk.lengthBlocks, row.blockSize));
    ASSERT_TRUE(reader.getGPTTable());
    std::vector<tavo::P<CGPTPartition>> partitions = partitionsOf<CGPTPartition>(*reader.getGPTTable());
    ASSERT_EQ(partitions.size(), 1u);
    EXPECT_EQ(partitions[0]->getGPTName(), "data");
    EXPECT_EQ(stream->getReads().size(), 2u);
    EXPECT_EQ(stream->getReads()[0].position, 0u);
    // The first read must span both leading blocks, 1024 bytes in the first row and 131072 in the
    // last. It may be longer, since rounding to the granule or alignment can add to it.
    EXPECT_GE(stream->getReads()[0].size, 2 * row.blockSize);
    EXPECT_TRUE(stream->allReadsAligned());
  }
}

TEST(RawReader, RefusesBlockSizesNoDiskHas) {
  tavo::TBuffer<unsigned char> bytes(4096, -1);
  // Zero, a size below 512, and 1 MiB, which is above the 65536 that the previous test reads
  // successfully.
  for (std::uint64_t blockSize : {0ull, 256ull, 1ull << 20}) {
    SCOPED_TRACE(blockSize);
    tavo::CBufferStream stream(bytes, 2.0);
    quarn::CPartitionTableReader_Own reader;
    EXPECT_THROW(reader.readFromStream(stream, quarn::CDiskGeometry(8, blockSize)), tavo::CInvalidArgError);
    // The reader is new for each size, so this geometry can only come from the refused call: it is
    // kept even though its block size is rejected.
    EXPECT_TRUE(reader.getDiskGeometry());
  }
}

}  // namespace
