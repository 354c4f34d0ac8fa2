// Entry numbers from the operating-system reader over simulated layouts: each partition takes the layout's
// PartitionNumber (the host's own number, gaps and all), a type-0 slot the host numbered is a partition, a Linux
// extended partition is a container like the other two, and a layout larger than the first buffer is asked for
// again.
#include "support/sector_builder.h"
#include "support/simulated_layout.h"
#include "support/table_extents.h"
#include "support/wide_string.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <tavo/errors.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quarn::CDiskExtent;
using quarn::CPartition;
using quarn_test::guidOf;
using quarn_test::mbrLayoutEntry;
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

// The starts of the table structures among the first blocks: the MBR and the EBR sectors.
std::vector<std::uint64_t> tableSectorsOf(const quarn::CPartitionTable& table) {
  std::vector<std::uint64_t> starts;
  for (const tavo::P<CDiskExtent>& extent : quarn_test::extentsOf(table)) {
    if (extent->getExtentType() == CDiskExtent::EXTENT_PARTITION_TABLE && extent->getLength() == 1) {
      starts.push_back(extent->getStart());
    }
  }
  return starts;
}

PARTITION_INFORMATION_EX numbered(PARTITION_INFORMATION_EX entry, DWORD number) {
  entry.PartitionNumber = number;
  return entry;
}

std::vector<PARTITION_INFORMATION_EX> gptEntries(std::size_t count) {
  std::vector<PARTITION_INFORMATION_EX> entries;
  for (std::size_t i = 0; i < count; ++i) {
    entries.push_back(
        numbered(quarn_test::gptLayoutEntry(2048 + i, 1, guidOf(0xE1), WINAPI_TEXT("")), static_cast<DWORD>(i + 1)));
  }
  return entries;
}

class WindowsReaderNumbers : public testing::Test {
 protected:
  tavo::P<quarn::CPartitionTable> read(const std::vector<unsigned char>& layout, bool gpt = false) {
    Disk disk = quarn_test::simulatedDisk(kDiskBlocks);
    if (gpt) {
      quarn_test::GptDisk gptDisk;
      gptDisk.lengthBlocks = kDiskBlocks;
      tavo::TBuffer<unsigned char> image = gptDisk.image();
      disk.image.assign(image.getData(), image.getData() + image.getUsed());
    }
    disk.driveLayout = layout;
    quarn_winapi::sim::ScopedDisk registered(quarn_test::wideString(kDrivePath), disk);
    reader->readFromDisk(kDrivePath);
    return reader->getDefaultTable();
  }

  tavo::P<quarn::CVolumeDiskExtents> volumes{new quarn::CVolumeDiskExtents()};
  tavo::P<quarn::IPartitionTableReader> reader{quarn::IPartitionTableReader::newPartitionTableReader(volumes.get())};
};

// The host numbers GPT entries by their place in the array, and nothing of the array is read again for them.
TEST_F(WindowsReaderNumbers, GPTEntriesKeepTheLayoutsNumbers) {
  std::vector<PARTITION_INFORMATION_EX> entries = gptEntries(3);
  entries[1].PartitionNumber = 5;
  entries[2].PartitionNumber = 9;
  tavo::P<quarn::CPartitionTable> table = read(quarn_test::gptDriveLayout(guidOf(0xD1), entries), true);
  ASSERT_TRUE(table);
  EXPECT_EQ(entryNumbersOf(*table), (std::vector<unsigned int>{1, 5, 9}));
}

// Slot 2 is of type 0 with a size, which the host made partition 2; slot 3 is unused. The extended partition in
// slot 4 (0x0F or the Linux 0x85) holds three logical drives; the links between its records are containers that
// give way to it, and every record is a table sector.
TEST_F(WindowsReaderNumbers, MBRSlotsAndLogicalDrivesTakeTheHostsNumbers) {
  for (BYTE extendedType : {BYTE{0x0F}, BYTE{0x85}}) {
    SCOPED_TRACE(static_cast<int>(extendedType));
    tavo::P<quarn::CPartitionTable> table = read(quarn_test::mbrDriveLayout(
        0x1234ABCD, {
                        numbered(mbrLayoutEntry(2048, 1024, 0x83), 1), numbered(mbrLayoutEntry(3072, 1024, 0x00), 2),
                        mbrLayoutEntry(0, 0, 0), numbered(mbrLayoutEntry(4096, 8192, extendedType), 4),
                        numbered(mbrLayoutEntry(4098, 1000, 0x83), 5), mbrLayoutEntry(5120, 2048, 0x05),
                        mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(0, 0, 0),
                        numbered(mbrLayoutEntry(5122, 1000, 0x83), 6), mbrLayoutEntry(7168, 2048, 0x05),
                        mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(0, 0, 0),
                        numbered(mbrLayoutEntry(7170, 1000, 0x82), 7), mbrLayoutEntry(0, 0, 0),
                        mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(0, 0, 0),
                    }));
    ASSERT_TRUE(table);
    EXPECT_EQ(entryNumbersOf(*table), (std::vector<unsigned int>{1, 2, 4, 5, 6, 7}));
    EXPECT_EQ(tableSectorsOf(*table), (std::vector<std::uint64_t>{0, 4096, 5120, 7168}));
  }
}

// 8000 entries do not fit into the first 1 MiB: the second ask, into the cap, gets them all. A layout beyond the
// cap is the system's error.
TEST_F(WindowsReaderNumbers, LayoutBeyondTheFirstBufferIsAskedForOnceMore) {
  tavo::P<quarn::CPartitionTable> table = read(quarn_test::gptDriveLayout(guidOf(0xD1), gptEntries(8000)), true);
  ASSERT_TRUE(table);
  std::vector<unsigned int> numbers = entryNumbersOf(*table);
  ASSERT_EQ(numbers.size(), 8000u);
  EXPECT_EQ(numbers.back(), 8000u);

  try {
    read(quarn_test::gptDriveLayout(guidOf(0xD1), gptEntries(116509)), true);
    ADD_FAILURE() << "no error";
  } catch (const tavo::CSysError& error) {
    EXPECT_EQ(error.getSystemCode(), static_cast<std::uint32_t>(ERROR_INSUFFICIENT_BUFFER));
  }
}

}  // namespace
