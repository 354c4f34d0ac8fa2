// parseMBRSector on sectors built from fields: the boot signature, which entries count, and the order of extents.
#include "support/table_extents.h"
#include "support/sector_builder.h"

#include <quarn/mbr.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using quarn::CDiskExtent;
using quarn::CMBRPartition;
using quarn_test::Bytes;
using quarn_test::extentsOf;
using quarn_test::MbrEntry;
using quarn_test::MbrSector;
using quarn_test::partitionsOf;
using quarn_test::usedMbrEntry;

// Feeds built sectors to parseMBRSector and checks the table it returns together with its two
// outputs, the number of accepted entries and the protective flag. A sector without the signature
// gives a null table, with the outputs still set to 0 and false. Otherwise the table holds the
// accepted entries in slot order, followed by one extent for the sector itself, so its extent
// count is one more than the accepted count. The tests get there through parse, which presets the
// outputs to wrong values and bundles the results in this struct.
struct Parsed {
  tavo::P<quarn::CMBRPartitionTable> table;
  int acceptedEntryCount = -1;
  bool protectiveEntryFound = false;
};

Parsed parse(const Bytes& sector, int blockSize = 512) {
  Parsed parsed;
  // Both outputs start off wrong so that the parse must set them.
  parsed.acceptedEntryCount = 99;
  parsed.protectiveEntryFound = true;
  parsed.table = quarn::parseMBRSector(sector.data(), blockSize, parsed.acceptedEntryCount,
                                       parsed.protectiveEntryFound);
  return parsed;
}

// The sector's own extent covers block 0 with a length of one block, whatever the block size, and
// is no partition object. A failed ASSERT here returns from this helper only; the calling test
// goes on.
void expectMBRSectorExtent(const tavo::P<CDiskExtent>& extent, std::uint64_t blockSize) {
  ASSERT_TRUE(extent);
  EXPECT_FALSE(extent.cast<quarn::CPartition>());
  EXPECT_EQ(extent->getStart(), 0u);
  EXPECT_EQ(extent->getLength(), 1u);
  EXPECT_EQ(extent->getBlockSize(), blockSize);
  EXPECT_EQ(extent->getExtentType(), CDiskExtent::EXTENT_PARTITION_TABLE);
}

TEST(MBRSector, WithoutBootSignatureGivesNoTable) {
  MbrSector sector;
  sector.entries[0] = usedMbrEntry(0x07, 2048, 4096);
  sector.bootSignature = false;
  // Starts from the sector without a signature and stores the right two bytes in the wrong order,
  // which would read as 0x55AA.
  Bytes swapped = sector.bytes();
  swapped[510] = 0xAA;
  swapped[511] = 0x55;
  // The three inputs are a blank sector, a usable entry without a signature, and the same entry
  // with the swapped signature. A good entry does not make up for a missing signature.
  for (const Bytes& bytes : {Bytes(512, 0), sector.bytes(), swapped}) {
    Parsed parsed = parse(bytes);
    EXPECT_FALSE(parsed.table);
    EXPECT_EQ(parsed.acceptedEntryCount, 0);
    EXPECT_FALSE(parsed.protectiveEntryFound);
  }
}

TEST(MBRSector, BootSignatureAloneGivesTheSectorExtentAndSignature) {
  MbrSector sector;
  sector.diskSignature = 0x1F0A0B0C;
  Parsed parsed = parse(sector.bytes());
  ASSERT_TRUE(parsed.table);
  EXPECT_EQ(parsed.table->getSignature(), 0x1F0A0B0Cu);
  EXPECT_EQ(parsed.acceptedEntryCount, 0);
  EXPECT_FALSE(parsed.protectiveEntryFound);
  std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*parsed.table);
  ASSERT_EQ(extents.size(), 1u);
  expectMBRSectorExtent(extents[0], 512);
}

TEST(MBRSector, AcceptedEntryBecomesPartitionBeforeTheSectorExtent) {
  MbrSector sector;
  // Slot 0 stays empty, so the parser has to go on past an unused slot to find this entry.
  sector.entries[1] = usedMbrEntry(0x07, 2048, 4096, true);
  Parsed parsed = parse(sector.bytes());
  ASSERT_TRUE(parsed.table);
  EXPECT_EQ(parsed.acceptedEntryCount, 1);
  std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*parsed.table);
  ASSERT_EQ(extents.size(), 2u);
  tavo::P<CMBRPartition> partition = extents[0].cast<CMBRPartition>();
  ASSERT_TRUE(partition);
  EXPECT_EQ(partition->getStart(), 2048u);
  EXPECT_EQ(partition->getLength(), 4096u);
  EXPECT_EQ(partition->getBlockSize(), 512u);
  EXPECT_EQ(partition->getMBRType(), 0x07);
  EXPECT_TRUE(partition->isBootPartition());
  EXPECT_FALSE(partition->isHidden());
  EXPECT_EQ(partition->getExtentType(), CDiskExtent::EXTENT_PARTITION);
  // The sector has no field for an operating system name or a volume path, so a parsed partition
  // leaves them empty.
  EXPECT_TRUE(partition->getOSDisplayName().isEmpty());
  EXPECT_TRUE(partition->getVolumeDevicePath().isEmpty());
  expectMBRSectorExtent(extents[1], 512);
}

// One row of the acceptance table. The change is applied to an entry that would be accepted, so a
// rejection comes from the changed fields alone; boot is compared only for accepted rows.
struct EntryCase {
  std::string name;
  std::function<void(MbrEntry&)> change;
  bool accepted;
  bool boot;
};

TEST(MBRSector, EntryIsAcceptedExactlyWithTypeLengthAndBothCHSAddresses) {
  // An entry counts when its type and sector count are non-zero and each CHS address has at least
  // one non-zero byte. A first sector of 0 is no reason to reject, and neither is an odd status
  // byte. Only the exact status 0x80 means bootable: 0x81 also has the top bit set and still gives
  // false.
  const EntryCase cases[] = {
      {"as built", [](MbrEntry&) {}, true, false},
      {"both CHS zero", [](MbrEntry& e) { e.firstCHS = {}; e.lastCHS = {}; }, false, false},
      {"first CHS zero", [](MbrEntry& e) { e.firstCHS = {}; }, false, false},
      {"last CHS zero", [](MbrEntry& e) { e.lastCHS = {}; }, false, false},
      {"CHS with one non-zero byte", [](MbrEntry& e) { e.firstCHS = {{0, 0, 1}}; e.lastCHS = {{1, 0, 0}}; }, true,
       false},
      {"zero sectors", [](MbrEntry& e) { e.sectorCount = 0; }, false, false},
      {"type zero", [](MbrEntry& e) { e.type = 0; }, false, false},
      {"first sector zero", [](MbrEntry& e) { e.firstLBA = 0; }, true, false},
      {"status 0x80", [](MbrEntry& e) { e.status = 0x80; }, true, true},
      {"status 0x81", [](MbrEntry& e) { e.status = 0x81; }, true, false},
      {"status 0x7F", [](MbrEntry& e) { e.status = 0x7F; }, true, false},
  };
  for (const EntryCase& row : cases) {
    SCOPED_TRACE(row.name);
    MbrSector sector;
    sector.entries[2] = usedMbrEntry(0x07, 2048, 4096);
    row.change(sector.entries[2]);
    Parsed parsed = parse(sector.bytes());
    ASSERT_TRUE(parsed.table);
    std::vector<tavo::P<CMBRPartition>> partitions = partitionsOf<CMBRPartition>(*parsed.table);
    EXPECT_EQ(parsed.acceptedEntryCount, row.accepted ? 1 : 0);
    // This must be an ASSERT, because partitions[0] is read below for accepted rows.
    ASSERT_EQ(partitions.size(), row.accepted ? 1u : 0u);
    EXPECT_EQ(extentsOf(*parsed.table).size(), row.accepted ? 2u : 1u);
    if (row.accepted) {
      EXPECT_EQ(partitions[0]->isBootPartition(), row.boot);
    }
  }
}

TEST(MBRSector, ProtectiveAndHybridMBRs) {
  MbrSector protective;
  protective.entries[0] = quarn_test::protectiveMbrEntry();
  Parsed onlyProtective = parse(protective.bytes());
  ASSERT_TRUE(onlyProtective.table);
  // The protective entry is counted and listed like other partitions; the flag comes in addition
  // and does not replace it.
  EXPECT_EQ(onlyProtective.acceptedEntryCount, 1);
  EXPECT_TRUE(onlyProtective.protectiveEntryFound);
  std::vector<tavo::P<CMBRPartition>> partitions = partitionsOf<CMBRPartition>(*onlyProtective.table);
  ASSERT_EQ(partitions.size(), 1u);
  EXPECT_EQ(partitions[0]->getMBRType(), 0xEE);
  EXPECT_EQ(partitions[0]->getStart(), 1u);
  EXPECT_EQ(partitions[0]->getLength(), 0xFFFFFFFFu);

  // A hybrid MBR: the protective entry among others, and the flag stays set after later entries.
  MbrSector hybrid;
  hybrid.entries[0] = usedMbrEntry(0x0C, 2048, 8192, true);
  hybrid.entries[1] = quarn_test::protectiveMbrEntry();
  // Slot 2 is left empty and the protective entry sits between two ordinary ones, so the count is
  // 3 and a flag set per entry would be lost here.
  hybrid.entries[3] = usedMbrEntry(0x83, 10240, 4096);
  Parsed parsed = parse(hybrid.bytes());
  ASSERT_TRUE(parsed.table);
  EXPECT_EQ(parsed.acceptedEntryCount, 3);
  EXPECT_TRUE(parsed.protectiveEntryFound);

  MbrSector plain;
  plain.entries[0] = usedMbrEntry(0x07, 2048, 8192);
  Parsed notProtective = parse(plain.bytes());
  // parse presets the flag to true, so false shows that the parser cleared it.
  EXPECT_FALSE(notProtective.protectiveEntryFound);
}

TEST(MBRSector, RejectedSlotsLeaveNoGap) {
  MbrSector sector;
  sector.entries[0] = usedMbrEntry(0x0C, 2048, 1000);
  // With slot 1 empty, this entry from slot 2 lands at index 1 of the list. A position in the list
  // therefore does not tell the slot number.
  sector.entries[2] = usedMbrEntry(0x83, 4096, 2000);
  Parsed parsed = parse(sector.bytes());
  ASSERT_TRUE(parsed.table);
  std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*parsed.table);
  ASSERT_EQ(extents.size(), 3u);
  EXPECT_EQ(extents[0]->getStart(), 2048u);
  EXPECT_EQ(extents[1]->getStart(), 4096u);
  expectMBRSectorExtent(extents[2], 512);
}

TEST(MBRSector, ContainerEntryIsListedWithoutItsLogicalPartitions) {
  MbrSector sector;
  sector.entries[0] = usedMbrEntry(0x0F, 2048, 100000);
  // Type 0x0F is treated as a container, while 0x85 is listed as an ordinary partition. The parser
  // gets one sector and no stream, so it cannot follow a container to the records inside it.
  sector.entries[1] = usedMbrEntry(0x85, 200000, 100000);
  Parsed parsed = parse(sector.bytes());
  ASSERT_TRUE(parsed.table);
  std::vector<tavo::P<CMBRPartition>> partitions = partitionsOf<CMBRPartition>(*parsed.table);
  ASSERT_EQ(partitions.size(), 2u);
  EXPECT_TRUE(partitions[0]->isContainerPartition());
  EXPECT_FALSE(partitions[1]->isContainerPartition());
}

TEST(MBRSector, FieldsAreReadAsUnsigned32BitValuesInBlocksOfTheDisk) {
  MbrSector sector;
  sector.diskSignature = 0xFFFFFFFF;
  // The largest values catch sign extension: read as a signed 32-bit number, 0xFFFFFFFF would
  // become 0xFFFFFFFFFFFFFFFF in the 64-bit result. Start plus length goes past 32 bits here, and
  // the parser accepts the entry all the same.
  sector.entries[0] = usedMbrEntry(0x1C, 0xFFFFFFFF, 0xFFFFFFFF);
  for (int blockSize : {512, 4096}) {
    SCOPED_TRACE(blockSize);
    Parsed parsed = parse(sector.bytes(static_cast<std::size_t>(blockSize)), blockSize);
    ASSERT_TRUE(parsed.table);
    EXPECT_EQ(parsed.table->getSignature(), 0xFFFFFFFFu);
    std::vector<tavo::P<CDiskExtent>> extents = extentsOf(*parsed.table);
    ASSERT_EQ(extents.size(), 2u);
    tavo::P<CMBRPartition> partition = extents[0].cast<CMBRPartition>();
    ASSERT_TRUE(partition);
    // The value is the same for both block sizes: start and length stay block counts and are not
    // multiplied into bytes.
    EXPECT_EQ(partition->getStart(), 0xFFFFFFFFull);
    EXPECT_EQ(partition->getLength(), 0xFFFFFFFFull);
    EXPECT_EQ(partition->getBlockSize(), static_cast<std::uint64_t>(blockSize));
    EXPECT_TRUE(partition->isHidden());
    expectMBRSectorExtent(extents[1], static_cast<std::uint64_t>(blockSize));
  }
}

}  // namespace
