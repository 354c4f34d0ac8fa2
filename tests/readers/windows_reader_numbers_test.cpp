// Entry numbers and unique GUIDs from the operating-system reader over simulated layouts: GPT entries numbered by
// their place in the disk's own array, the layout's numbers where the array cannot tell, and MBR slots and
// logical drives numbered as the partitioning tools number them.
#include "support/sector_builder.h"
#include "support/simulated_layout.h"
#include "support/table_extents.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quarn::CGPTPartition;
using quarn::CPartition;
using quarn_test::guidOf;
using quarn_winapi::sim::Disk;

constexpr std::uint64_t kDiskBlocks = 16384;
const tavo::String kDrivePath("\\\\.\\PhysicalDrive4243");

std::vector<unsigned int> entryNumbersOf(const quarn::CPartitionTable& table) {
  std::vector<unsigned int> numbers;
  for (const tavo::P<CPartition>& partition : quarn_test::partitionsOf<CPartition>(table)) {
    numbers.push_back(partition->getEntryNumber());
  }
  return numbers;
}

// A used entry of the disk's array whose unique GUID is the layout's guidOf(seed).
quarn_test::GptEntryFields arrayEntry(std::uint64_t firstLBA, DWORD seed) {
  quarn_test::GptEntryFields entry = quarn_test::usedGptEntry(firstLBA, firstLBA + 1023, u"");
  entry.id = tavo::CUniqueID::fromGUID(guidOf(seed));
  return entry;
}

PARTITION_INFORMATION_EX layoutEntry(std::uint64_t start, DWORD seed, DWORD layoutNumber) {
  PARTITION_INFORMATION_EX entry = quarn_test::gptLayoutEntry(start, 1024, guidOf(0xE1), u"");
  entry.Gpt.PartitionId = guidOf(seed);
  entry.PartitionNumber = layoutNumber;
  return entry;
}

class WindowsReaderNumbers : public testing::Test {
 protected:
  tavo::P<quarn::CPartitionTable> read(const Disk& disk) {
    quarn_winapi::sim::ScopedDisk registered(kDrivePath.toUTF16(), disk);
    reader->readFromDisk(kDrivePath);
    return reader->getDefaultTable();
  }
  // A disk whose array is gptDisk's, under a layout of the entries the system numbers 1, 2, ... without gaps.
  tavo::P<quarn::CPartitionTable> readGPT(const quarn_test::GptDisk& gptDisk) {
    tavo::TBuffer<unsigned char> image = gptDisk.image();
    Disk disk;
    disk.image.assign(image.getData(), image.getData() + image.getUsed());
    disk.driveLayout = quarn_test::gptDriveLayout(
        guidOf(0xD1), {layoutEntry(2048, 0xA1, 1), layoutEntry(4096, 0xA2, 2), layoutEntry(6144, 0xA3, 3),
                       layoutEntry(8192, 0xA4, 0)});
    return read(disk);
  }

  tavo::P<quarn::CVolumeDiskExtents> volumes{new quarn::CVolumeDiskExtents()};
  tavo::P<quarn::IPartitionTableReader> reader{quarn::IPartitionTableReader::newPartitionTableReader(volumes.get())};
};

// Entry 2 and entry 4 are found in the array by their unique GUIDs; two entries sharing 0xA3 leave it to the
// layout's number; 0xA4 is not in the array and has no layout number, so its place in the layout counts.
TEST_F(WindowsReaderNumbers, GPTEntriesTakeTheirPlaceInTheDisksArray) {
  quarn_test::GptDisk gptDisk;
  gptDisk.lengthBlocks = kDiskBlocks;
  gptDisk.entries = {quarn_test::GptEntryFields{}, arrayEntry(2048, 0xA1), quarn_test::GptEntryFields{},
                     arrayEntry(4096, 0xA2), arrayEntry(6144, 0xA3), arrayEntry(10240, 0xA3)};
  tavo::P<quarn::CPartitionTable> table = readGPT(gptDisk);
  ASSERT_TRUE(table);
  EXPECT_EQ(entryNumbersOf(*table), (std::vector<unsigned int>{2, 4, 3, 4}));
  std::vector<tavo::P<CGPTPartition>> partitions = quarn_test::partitionsOf<CGPTPartition>(*table);
  ASSERT_EQ(partitions.size(), 4u);
  EXPECT_EQ(partitions[1]->getGPTID(), tavo::CUniqueID::fromGUID(guidOf(0xA2)));
}

// An entry size below 128 makes the loading refuse the array, and more entries than a layout can list are not
// loaded for their numbers; the GPT areas are read all the same.
TEST_F(WindowsReaderNumbers, ArrayThatIsNotLoadedLeavesTheLayoutsNumbers) {
  struct Case {
    const char* name;
    std::uint32_t entryCount;
    std::uint32_t entrySize;
  };
  for (const Case& row : {Case{"entries of 64 bytes", 128, 64}, Case{"8192 entries", 8192, 128}}) {
    SCOPED_TRACE(row.name);
    quarn_test::GptDisk gptDisk;
    gptDisk.lengthBlocks = kDiskBlocks;
    gptDisk.entryCount = row.entryCount;
    gptDisk.entries = {quarn_test::GptEntryFields{}, arrayEntry(2048, 0xA1)};
    auto declared = [row](quarn_test::GptHeaderFields& header) { header.entrySize = row.entrySize; };
    gptDisk.editPrimary = declared;
    gptDisk.editBackup = declared;
    tavo::P<quarn::CPartitionTable> table = readGPT(gptDisk);
    ASSERT_TRUE(table);
    EXPECT_EQ(entryNumbersOf(*table), (std::vector<unsigned int>{1, 2, 3, 4}));
    EXPECT_EQ(quarn_test::extentsOf(*table).front()->getExtentType(), quarn::CDiskExtent::EXTENT_PARTITION_TABLE);
  }
}

// Slot 2 is unused; the extended partition in slot 4 holds three logical drives, each boot record's link to the
// next a container entry that the reader drops.
TEST_F(WindowsReaderNumbers, MBRSlotsAndLogicalDrivesInChainOrder) {
  using quarn_test::mbrLayoutEntry;
  Disk disk = quarn_test::simulatedDisk(kDiskBlocks);
  disk.driveLayout = quarn_test::mbrDriveLayout(
      0x1234ABCD, {
                      mbrLayoutEntry(2048, 1024, 0x83), mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(3072, 1024, 0x07),
                      mbrLayoutEntry(4096, 8192, 0x0F),
                      mbrLayoutEntry(4098, 1000, 0x83), mbrLayoutEntry(5120, 2048, 0x05), mbrLayoutEntry(0, 0, 0),
                      mbrLayoutEntry(0, 0, 0),
                      mbrLayoutEntry(5122, 1000, 0x83), mbrLayoutEntry(7168, 2048, 0x05), mbrLayoutEntry(0, 0, 0),
                      mbrLayoutEntry(0, 0, 0),
                      mbrLayoutEntry(7170, 1000, 0x82), mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(0, 0, 0),
                      mbrLayoutEntry(0, 0, 0),
                  });
  tavo::P<quarn::CPartitionTable> table = read(disk);
  ASSERT_TRUE(table);
  EXPECT_EQ(entryNumbersOf(*table), (std::vector<unsigned int>{1, 3, 4, 5, 6, 7}));
}

}  // namespace
