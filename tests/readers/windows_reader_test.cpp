// CPartitionTableReader_Windows on simulated disks: the layout the system reports becomes the table structures,
// the partitions with their volumes, the outermost containers and the free leading blocks; hostile layouts are
// refused.
#include "support/sector_builder.h"
#include "support/simulated_layout.h"
#include "support/table_extents.h"
#include "support/wide_string.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <tavo/errors.h>
#include <tavo/log.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using quarn::CDiskExtent;
using quarn::CGPTPartition;
using quarn::CMBRPartition;
using quarn::CPartitionTableReader_Windows;
using quarn::CVolumeDiskExtents;
using quarn_test::diskExtent;
using quarn_test::mbrDriveLayout;
using quarn_test::mbrLayoutEntry;
using quarn_winapi::sim::Disk;
using quarn_winapi::sim::ScopedDisk;
using quarn_winapi::sim::ScopedVolume;

// Must stay the number at the end of kDrivePath: volumes name their disk by this number, and the
// reader looks them up under the path.
constexpr DWORD kDriveNumber = 4242;
// Expected positions at the end of the disk follow from this: the 33 blocks of the backup GPT
// start at 16384 - 33 = 16351.
constexpr std::uint64_t kDiskBlocks = 16384;
const tavo::String kDrivePath("\\\\.\\PhysicalDrive4242");

// "T start+length" for a table structure, "P start+length type" for an MBR partition, "G start+length name" for
// a GPT partition: a table reads as one line per extent.
std::string describe(const tavo::P<CDiskExtent>& extent) {
  std::string text = std::to_string(extent->getStart()) + "+" + std::to_string(extent->getLength());
  // Each cast gives null for another kind of extent, so control falls through from MBR partition
  // to GPT partition to the table structures.
  if (tavo::P<CMBRPartition> mbr = extent.cast<CMBRPartition>()) {
    char type[8];
    std::snprintf(type, sizeof type, "%02x", mbr->getMBRType());
    return "P " + text + " " + type;
  }
  if (tavo::P<CGPTPartition> gpt = extent.cast<CGPTPartition>()) {
    return "G " + text + " " + gpt->getGPTName().toUTF8();
  }
  // An extent that is neither a partition nor a table structure shows as "?", which no expected
  // list contains, so it fails the comparison visibly.
  return (extent->getExtentType() == CDiskExtent::EXTENT_PARTITION_TABLE ? "T " : "? ") + text;
}

// Keeps the table's own order, so comparing the lines also checks the order in which the reader
// appended the extents.
std::vector<std::string> describeTable(const quarn::CPartitionTable& table) {
  std::vector<std::string> lines;
  for (const tavo::P<CDiskExtent>& extent : quarn_test::extentsOf(table)) {
    lines.push_back(describe(extent));
  }
  return lines;
}

Disk diskWithLayout(std::vector<unsigned char> layout) {
  Disk disk = quarn_test::simulatedDisk(kDiskBlocks);
  disk.driveLayout = std::move(layout);
  return disk;
}

class WindowsReader : public testing::Test {
 protected:
  // Reads the disk registered with layout; the reader's tables are then checked.
  void read(const Disk& disk) {
    // The registration ends with this call, also when readFromDisk throws. The checks that follow
    // work on what the reader kept, and the next read can register another disk under the same
    // path.
    ScopedDisk registered(quarn_test::wideString(kDrivePath), disk);
    reader->readFromDisk(kDrivePath);
  }
  // Reads a simulated MBR disk with the given entries and checks that the MBR table is the default
  // one. The signature is fixed here, and MBRWithThreeLogicalDrives expects it back.
  std::vector<std::string> readMBR(const std::vector<PARTITION_INFORMATION_EX>& entries) {
    read(diskWithLayout(mbrDriveLayout(0x1234ABCD, entries)));
    EXPECT_TRUE(reader->getMBRTable());
    EXPECT_FALSE(reader->getGPTTable());
    EXPECT_EQ(reader->getDefaultTable(), reader->getMBRTable());
    return describeTable(*reader->getDefaultTable());
  }
  // Leaves the geometry to the caller, because it differs by case: it is kept when the layout is
  // raw or refused, and absent when the device cannot be opened or measured.
  void expectEmptyTables() {
    EXPECT_FALSE(reader->getDefaultTable());
    EXPECT_FALSE(reader->getMBRTable());
    EXPECT_FALSE(reader->getGPTTable());
  }

  // Declared before reader, whose initializer passes this map to the factory; members are
  // initialized in order of declaration.
  tavo::P<CVolumeDiskExtents> volumes{new CVolumeDiskExtents()};
  tavo::P<quarn::IPartitionTableReader> reader{quarn::IPartitionTableReader::newPartitionTableReader(volumes.get())};
};

// The factory is tried with a raw pointer, with null and with a smart pointer. The fixture's
// reader has read nothing yet, so it has no geometry.
TEST_F(WindowsReader, FactoryGivesTheOperatingSystemReaderAndRefusesNoMap) {
  EXPECT_TRUE(reader.cast<CPartitionTableReader_Windows>());
  EXPECT_FALSE(reader->getDiskGeometry());
  EXPECT_THROW(quarn::IPartitionTableReader::newPartitionTableReader(nullptr), tavo::CInvalidArgError);
  EXPECT_TRUE(quarn::IPartitionTableReader::newPartitionTableReader(volumes).cast<CPartitionTableReader_Windows>());
}

// The reader keeps the map: one that new did not make is refused under the name of the call given it.
TEST_F(WindowsReader, AMapNotMadeWithNewIsRefused) {
  CVolumeDiskExtents onStack;
  // Each call is paired with the function name its error must carry. The factory has to refuse
  // under its own name, not under that of the constructor.
  const std::pair<const char*, std::function<void()>> refusals[] = {
      {"IPartitionTableReader::newPartitionTableReader",
       [&] { quarn::IPartitionTableReader::newPartitionTableReader(&onStack); }},
      {"CPartitionTableReader_Windows::CPartitionTableReader_Windows",
       [&] { CPartitionTableReader_Windows refused(&onStack); }},
  };
  for (const auto& [function, call] : refusals) {
    SCOPED_TRACE(function);
    try {
      call();
      ADD_FAILURE() << "kept";
    } catch (const tavo::CInvalidArgError& error) {
      EXPECT_EQ(error.getFunctionName(), function);
    }
  }
  // Neither refusal may leave a reference on the stack object, whose lifetime does not depend on
  // the count.
  EXPECT_EQ(onStack.getRefCount(), 0);
}

// Windows reports four entries per MBR and EBR sector: the logical drive and the link to the next EBR, which is a
// container inside the extended partition.
TEST_F(WindowsReader, MBRWithThreeLogicalDrives) {
  std::vector<std::string> table = readMBR({
      mbrLayoutEntry(2048, 2048, 0x07, 0x80), mbrLayoutEntry(4096, 8192, 0x0F), mbrLayoutEntry(0, 0, 0),
      mbrLayoutEntry(0, 0, 0),
      mbrLayoutEntry(4098, 1000, 0x83), mbrLayoutEntry(5120, 2048, 0x05), mbrLayoutEntry(0, 0, 0),
      mbrLayoutEntry(0, 0, 0),
      mbrLayoutEntry(5122, 1000, 0x83), mbrLayoutEntry(7168, 2048, 0x05), mbrLayoutEntry(0, 0, 0),
      mbrLayoutEntry(0, 0, 0),
      mbrLayoutEntry(7170, 1000, 0x82), mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(0, 0, 0),
  });
  // One table sector per container comes first, in layout order, then the partitions, then the
  // free blocks. The links at 5120 and 7168 lie inside 4096 to 12287, so they give way to the
  // extended partition as partitions but still leave their boot record sectors.
  EXPECT_EQ(table, (std::vector<std::string>{"T 0+1", "T 4096+1", "T 5120+1", "T 7168+1", "P 2048+2048 07",
                                             "P 4096+8192 0f", "P 4098+1000 83", "P 5122+1000 83",
                                             "P 7170+1000 82", "T 1+62"}));
  EXPECT_EQ(reader->getMBRTable()->getSignature(), 0x1234ABCDu);
  EXPECT_EQ(reader->getDiskGeometry()->getLength(), kDiskBlocks);
  EXPECT_EQ(reader->getDiskGeometry()->getBlockSize(), 512u);
}

// Which container survives depends on containment, not on order in the layout. Every container
// leaves a "T" line for its first sector even when it is itself dropped, so the expected lists can
// hold more such lines than containers.
TEST_F(WindowsReader, KeepsOnlyTheOutermostContainers) {
  struct Case {
    const char* name;
    std::vector<PARTITION_INFORMATION_EX> entries;
    std::vector<std::string> expected;
  };
  // In the first case both containers cover 100 to 149: sector 100 is listed twice, and the
  // survivor is the later one, placed after 200+10. In the last case 100 to 149 and 120 to 169
  // overlap without either holding the other, so both stay.
  const Case cases[] = {
      {"equal containers: the later replaces the earlier where it is appended",
       {mbrLayoutEntry(100, 50, 0x05), mbrLayoutEntry(200, 10, 0x07), mbrLayoutEntry(100, 50, 0x0F)},
       {"T 0+1", "T 100+1", "T 100+1", "P 200+10 07", "P 100+50 0f", "T 1+62"}},
      {"an earlier container inside a later, larger one is removed",
       {mbrLayoutEntry(200, 10, 0x05), mbrLayoutEntry(100, 500, 0x05)},
       {"T 0+1", "T 200+1", "T 100+1", "P 100+500 05", "T 1+62"}},
      {"a later container inside an earlier, larger one is dropped",
       {mbrLayoutEntry(100, 500, 0x05), mbrLayoutEntry(200, 10, 0x05)},
       {"T 0+1", "T 100+1", "T 200+1", "P 100+500 05", "T 1+62"}},
      {"disjoint containers both stay",
       {mbrLayoutEntry(100, 50, 0x05), mbrLayoutEntry(300, 50, 0x05)},
       {"T 0+1", "T 100+1", "T 300+1", "P 100+50 05", "P 300+50 05", "T 1+62"}},
      {"overlapping containers both stay",
       {mbrLayoutEntry(100, 50, 0x05), mbrLayoutEntry(120, 50, 0x05)},
       {"T 0+1", "T 100+1", "T 120+1", "P 100+50 05", "P 120+50 05", "T 1+62"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readMBR(c.entries), c.expected);
  }
}

// Blocks 0 to 62 are the range looked at. Block 0 is the MBR's, and what the partitions leave of
// the rest is appended at the end as table extents.
TEST_F(WindowsReader, AddsTheFreePiecesOfTheFirst63Blocks) {
  struct Case {
    const char* name;
    std::vector<PARTITION_INFORMATION_EX> entries;
    std::vector<std::string> expected;
  };
  // A partition at 10 of length 5 covers 10 to 14, which leaves 1 to 9 (9 blocks) and 15 to 62 (48
  // blocks). One at 32 runs past block 62, so just the 31 blocks from 1 to 31 remain. The type 0
  // entry covers the same blocks as the one at 10 but takes nothing away.
  const Case cases[] = {
      {"no partitions", {}, {"T 0+1", "T 1+62"}},
      {"first partition at 2048", {mbrLayoutEntry(2048, 100, 0x07)}, {"T 0+1", "P 2048+100 07", "T 1+62"}},
      {"first partition at 63", {mbrLayoutEntry(63, 100, 0x07)}, {"T 0+1", "P 63+100 07", "T 1+62"}},
      {"first partition at 32, past block 62", {mbrLayoutEntry(32, 100, 0x07)},
       {"T 0+1", "P 32+100 07", "T 1+31"}},
      {"a partition in the middle of the leading blocks", {mbrLayoutEntry(10, 5, 0x01)},
       {"T 0+1", "P 10+5 01", "T 1+9", "T 15+48"}},
      {"an entry of type 0 is no partition", {mbrLayoutEntry(10, 5, 0x00)}, {"T 0+1", "T 1+62"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readMBR(c.entries), c.expected);
  }
}

// The layout's BootIndicator is a boolean, unlike the status byte on the disk, where 0x80 marks
// the active partition. Here 0x80 does not count as boot, nor does another nonzero value besides
// 1.
TEST_F(WindowsReader, BootsOnlyOnABootIndicatorOfOne) {
  const struct {
    BYTE bootIndicator;
    bool boot;
  } cases[] = {{0, false}, {1, true}, {0x80, false}, {2, false}, {0xFF, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bootIndicator));
    readMBR({mbrLayoutEntry(2048, 100, 0x07, c.bootIndicator)});
    auto partitions = quarn_test::partitionsOf<CMBRPartition>(*reader->getDefaultTable());
    // Guards the index below; the layout holds a single entry.
    ASSERT_EQ(partitions.size(), 1u);
    EXPECT_EQ(partitions[0]->isBootPartition(), c.boot);
  }
}

// A disk without a partition table is a successful read, not an error: the geometry is there and
// the tables stay null.
TEST_F(WindowsReader, RawDiskHasAGeometryAndNoTables) {
  read(diskWithLayout(quarn_test::rawDriveLayout()));
  expectEmptyTables();
  ASSERT_TRUE(reader->getDiskGeometry());
  EXPECT_EQ(reader->getDiskGeometry()->getLength(), kDiskBlocks);
}

// The GPT areas come from the disk's own headers; the disk GUID and the partitions come from the layout.
TEST_F(WindowsReader, GPTLayoutOverARealGPT) {
  quarn_test::GptDisk gptDisk;
  gptDisk.lengthBlocks = kDiskBlocks;
  // The entry on the disk has the same blocks as the layout's second entry but another name, so
  // the expected "data" shows that the partition was taken from the layout.
  gptDisk.entries = {quarn_test::usedGptEntry(2048, 4095, u"on disk only")};
  tavo::TBuffer<unsigned char> image = gptDisk.image();
  Disk disk;
  disk.image.assign(image.getData(), image.getData() + image.getUsed());
  // 36 characters, the size of the layout's name field, which leaves no room for a terminator. The
  // name expected back has 35 and ends in "8".
  const WideString fullName = WINAPI_TEXT("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  disk.driveLayout = quarn_test::gptDriveLayout(
      quarn_test::guidOf(0xD1), {quarn_test::gptLayoutEntry(64, 1000, quarn_test::guidOf(0xE1), fullName, 0x8001),
                                 quarn_test::gptLayoutEntry(2048, 2048, quarn_test::guidOf(0xE2),
                                                            WINAPI_TEXT("data"))});
  read(disk);

  ASSERT_TRUE(reader->getGPTTable());
  EXPECT_FALSE(reader->getMBRTable());
  EXPECT_EQ(reader->getDefaultTable(), reader->getGPTTable());
  EXPECT_EQ(reader->getGPTTable()->getGPTDiskID(), tavo::CUniqueID::fromGUID(quarn_test::guidOf(0xD1)));
  // The first 34 blocks are the protective MBR, the header and 32 blocks of entries; the backup
  // entries and header are the last 33. Blocks 34 to 62 stay free, 29 in all, since the first
  // partition starts at 64, beyond the range.
  EXPECT_EQ(describeTable(*reader->getDefaultTable()),
            (std::vector<std::string>{"T 0+34", "T 16351+33", "G 64+1000 ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678",
                                      "G 2048+2048 data", "T 34+29"}));
  auto partitions = quarn_test::partitionsOf<CGPTPartition>(*reader->getDefaultTable());
  ASSERT_EQ(partitions.size(), 2u);
  EXPECT_EQ(partitions[0]->getGPTType(), tavo::CUniqueID::fromGUID(quarn_test::guidOf(0xE1)));
  EXPECT_EQ(partitions[0]->getGPTFlags(), 0x8001u);
  // The map is empty, so no volume was found for the partition.
  EXPECT_EQ(partitions[0]->getVolumeDevicePath(), "");
}

// The system reports a GPT, but the simulated disk's blocks hold no GPT headers to take the areas
// from. The geometry was read before that and survives the failure; no half-built table does.
TEST_F(WindowsReader, GPTLayoutOverADiskWithoutGPTHeadersFails) {
  EXPECT_THROW(read(diskWithLayout(quarn_test::gptDriveLayout(quarn_test::guidOf(1), {}))), tavo::CError);
  EXPECT_TRUE(reader->getDiskGeometry());
  expectEmptyTables();
}

TEST_F(WindowsReader, EntryOfTheWrongStyleIsAnUnexpectedPartitionType) {
  quarn_test::GptDisk gptDisk;
  gptDisk.lengthBlocks = kDiskBlocks;
  tavo::TBuffer<unsigned char> gptImage = gptDisk.image();
  PARTITION_INFORMATION_EX unknownStyle = mbrLayoutEntry(2048, 100, 0x07);
  // 7 is no named value of the enumeration, so its four bytes, lowest first, are copied into the
  // field instead of being assigned.
  std::memcpy(&unknownStyle.PartitionStyle, "\x07\x00\x00\x00", 4);
  struct Case {
    const char* name;
    bool gptImage;
    std::vector<unsigned char> layout;
  };
  const Case cases[] = {
      {"an MBR entry in a GPT layout", true,
       quarn_test::gptDriveLayout(quarn_test::guidOf(1), {mbrLayoutEntry(2048, 100, 0x07)})},
      {"a GPT entry in an MBR layout", false,
       mbrDriveLayout(1, {quarn_test::gptLayoutEntry(2048, 100, quarn_test::guidOf(2), WINAPI_TEXT("x"))})},
      {"an entry of style 7", false, mbrDriveLayout(1, {unknownStyle})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk = diskWithLayout(c.layout);
    // The GPT case needs real headers on the disk; without them the read would fail on the headers
    // before it came to the entry.
    if (c.gptImage) {
      disk.image.assign(gptImage.getData(), gptImage.getData() + gptImage.getUsed());
    }
    try {
      read(disk);
      ADD_FAILURE() << "no error";
    } catch (const tavo::CError& error) {
      EXPECT_EQ(error.getMessage(), "Unexpected partition type");
      EXPECT_EQ(error.getDetails(), "qrn");
      EXPECT_EQ(error.getCode(), 2);
      // The properties are read by index next, so their count is checked with an assertion that
      // ends the test.
      ASSERT_EQ(error.getProps().getCount(), 1u);
      EXPECT_EQ(error.getProps().getKey(0), "func");
      // The text is compared exactly, including the two spaces between class and method.
      EXPECT_EQ(error.getProps().getValue(0), "CPartitionTableReader_Windows  readFromDisk");
      // The error is raised directly and wraps no other one.
      EXPECT_EQ(error.getInner(), nullptr);
    }
    EXPECT_TRUE(reader->getDiskGeometry());
    expectEmptyTables();
  }
}

// Opening and measuring the disk succeed, and just the layout request fails. The error must carry
// the system's code and name the failed call, the action and the path, in that order.
TEST_F(WindowsReader, FailingLayoutCallIsTheSystemError) {
  Disk disk = diskWithLayout(mbrDriveLayout(1, {}));
  disk.faults = {quarn_winapi::sim::Fault::onDeviceIoControl(IOCTL_DISK_GET_DRIVE_LAYOUT_EX, ERROR_NOT_READY)};
  try {
    read(disk);
    ADD_FAILURE() << "no error";
  } catch (const tavo::CSysError& error) {
    EXPECT_EQ(error.getSystemCode(), static_cast<std::uint32_t>(ERROR_NOT_READY));
    const tavo::CProps& props = error.getProps();
    ASSERT_EQ(props.getCount(), 3u);
    EXPECT_EQ(props.getKey(0), "func");
    EXPECT_EQ(props.getValue(0), "DeviceIoControl(IOCTL_DISK_GET_DRIVE_LAYOUT_EX)");
    EXPECT_EQ(props.getKey(1), "action");
    EXPECT_EQ(props.getValue(1), "CPartitionTableReader_Windows  readFromDisk");
    EXPECT_EQ(props.getKey(2), "path");
    EXPECT_EQ(props.getValue(2), kDrivePath);
  }
  EXPECT_TRUE(reader->getDiskGeometry());
  expectEmptyTables();
}

TEST_F(WindowsReader, DeviceThatCannotBeOpenedOrMeasuredLeavesEverythingEmpty) {
  Disk noSectorSize = diskWithLayout(mbrDriveLayout(1, {}));
  // The device opens, but a sector size of zero gives no usable geometry.
  noSectorSize.bytesPerSector = 0;
  Disk unopenable = diskWithLayout(mbrDriveLayout(1, {}));
  unopenable.faults = {quarn_winapi::sim::Fault::onOpen(ERROR_ACCESS_DENIED)};
  for (const Disk& disk : {noSectorSize, unopenable}) {
    // A good read comes first, so the reader holds a geometry and tables. That they are gone
    // afterwards shows that the failing read cleared them, not that they were never set.
    read(diskWithLayout(mbrDriveLayout(1, {})));
    EXPECT_THROW(read(disk), tavo::CError);
    EXPECT_FALSE(reader->getDiskGeometry());
    expectEmptyTables();
  }
}

// A read gives the reader new tables instead of changing the old ones. A caller's pointer and a
// copy of the reader share the first table and must still see it after the reader has moved on to
// a raw disk.
TEST_F(WindowsReader, ReadingAgainReplacesTheResultsAndLeavesHandedOutTablesAlone) {
  readMBR({mbrLayoutEntry(2048, 100, 0x07)});
  tavo::P<quarn::CPartitionTable> first = reader->getDefaultTable();
  CPartitionTableReader_Windows copy(*reader.cast<CPartitionTableReader_Windows>());
  EXPECT_EQ(copy.getDefaultTable(), first);
  EXPECT_EQ(copy.getDiskGeometry(), reader->getDiskGeometry());

  read(diskWithLayout(quarn_test::rawDriveLayout()));
  expectEmptyTables();
  EXPECT_EQ(describeTable(*first), (std::vector<std::string>{"T 0+1", "P 2048+100 07", "T 1+62"}));
  EXPECT_EQ(copy.getDefaultTable(), first);
}

// The system's answer is bounded like bytes from a disk: the entries must lie in the bytes it returned.
TEST_F(WindowsReader, RefusesLayoutsThatDoNotHoldTheirEntries) {
  std::vector<unsigned char> twoEntries =
      mbrDriveLayout(1, {mbrLayoutEntry(2048, 100, 0x07), mbrLayoutEntry(4096, 100, 0x07)});
  // Takes the layout by value and overwrites the count in that copy, so the bytes and their length
  // stay as they were and just the claim about them changes.
  auto withCount = [](std::vector<unsigned char> layout, DWORD count) {
    std::memcpy(layout.data() + offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionCount), &count, sizeof count);
    return layout;
  };
  // On 64-bit Windows structures the header takes 48 bytes and an entry 144, so 7281 entries end
  // at 48 + 7281 * 144 = 1048512. That leaves 64 bytes of the 1 MiB, too few for one more entry.
  std::vector<unsigned char> fullBuffer = mbrDriveLayout(1, std::vector<PARTITION_INFORMATION_EX>(7281));
  fullBuffer.resize(0x100000);
  struct Case {
    const char* name;
    std::vector<unsigned char> layout;
  };
  // The largest count is the case for the size arithmetic: multiplied by the entry size in 32 bits
  // it would wrap around. The last answer is cut to 40 bytes, less than the 48 that come before
  // the first entry.
  const Case cases[] = {
      {"a count beyond the bytes returned", withCount(twoEntries, 3)},
      {"the largest count", withCount(twoEntries, 0xFFFFFFFFu)},
      {"a count beyond the 1 MiB buffer", withCount(fullBuffer, 7282)},
      {"an answer shorter than the layout header", std::vector<unsigned char>(twoEntries.begin(),
                                                                              twoEntries.begin() + 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(read(diskWithLayout(c.layout)), tavo::CError);
    expectEmptyTables();
  }
  // The same full buffer with the count that just fits is accepted, which pins the limit from the
  // other side. Its entries are all zero, hence of type 0, so no partitions come of them.
  read(diskWithLayout(withCount(fullBuffer, 7281)));
  EXPECT_EQ(describeTable(*reader->getDefaultTable()), (std::vector<std::string>{"T 0+1", "T 1+62"}));
}

// Volumes on the partitions: found through the map, their information copied into the partitions.
class WindowsReaderVolumes : public WindowsReader {
 protected:
  // The layout is built from entries once, before the test body. A test that changes entries has
  // to build driveLayout again, as ContainersCarryNoVolume does.
  void SetUp() override { disk.driveLayout = mbrDriveLayout(1, entries); }

  // Registers the volume as lying on partition index's blocks, and adds it to the map.
  quarn_winapi::sim::Volume volumeOn(unsigned seed, std::size_t index) {
    // The result is a description to adjust first, for example with mount points or faults. The
    // caller then registers it through a ScopedVolume and adds it to the map by its seed. The
    // extent is in bytes, taken straight from the layout entry, so volume and partition coincide.
    const PARTITION_INFORMATION_EX& entry = entries[index];
    return quarn_test::simulatedVolume(
        seed, {diskExtent(kDriveNumber, static_cast<std::uint64_t>(entry.StartingOffset.QuadPart),
                          static_cast<std::uint64_t>(entry.PartitionLength.QuadPart))});
  }
  std::vector<tavo::P<CMBRPartition>> readPartitions(const tavo::String& path) {
    // Unlike read, this registers no disk: the test keeps its own ScopedDisk alive around the
    // call, together with the volumes.
    reader->readFromDisk(path);
    return quarn_test::partitionsOf<CMBRPartition>(*reader->getDefaultTable());
  }

  // Three adjacent partitions of 2048 blocks; their indexes here are what volumeOn takes.
  std::vector<PARTITION_INFORMATION_EX> entries{mbrLayoutEntry(2048, 2048, 0x07), mbrLayoutEntry(4096, 2048, 0x07),
                                                mbrLayoutEntry(6144, 2048, 0x07)};
  Disk disk = diskWithLayout({});
};

TEST_F(WindowsReaderVolumes, CarryTheirMountPointFileSystemLabelAndSerialNumber) {
  quarn_winapi::sim::Volume mounted = volumeOn(1, 0);
  // Two mount points are given, and the partition is expected to show the first.
  mounted.mountPoints = {WINAPI_TEXT("E:\\"), WINAPI_TEXT("/mnt/first/")};
  quarn_winapi::sim::Volume unmounted = volumeOn(2, 1);
  unmounted.fileSystem = WINAPI_TEXT("FAT32");
  ScopedDisk registered(quarn_test::wideString(kDrivePath), disk);
  ScopedVolume first(mounted);
  ScopedVolume second(unmounted);
  // The volumes are added while they are registered and before the read, because the reader copies
  // what the map holds into the partitions as it builds them.
  volumes->addFromVolume(quarn_test::volumePointer(1));
  volumes->addFromVolume(quarn_test::volumePointer(2));

  auto partitions = readPartitions(kDrivePath);
  ASSERT_EQ(partitions.size(), 3u);
  EXPECT_EQ(partitions[0]->getOSDisplayName(), "E:\\");
  EXPECT_EQ(partitions[0]->getVolumeFileSystem(), "NTFS");
  EXPECT_EQ(partitions[0]->getVolumeLabel(), "LABEL1");
  EXPECT_EQ(partitions[0]->getVolumeSerialNumber(), "1234-0001");
  // A volume without a mount point has an empty display name but still gives its file system,
  // label and serial number.
  EXPECT_EQ(partitions[1]->getOSDisplayName(), "");
  EXPECT_EQ(partitions[1]->getVolumeFileSystem(), "FAT32");
  EXPECT_EQ(partitions[1]->getVolumeLabel(), "LABEL2");
  EXPECT_EQ(partitions[1]->getVolumeSerialNumber(), "1234-0002");
  // No volume lies on the third partition, so its texts are all empty.
  for (const tavo::String& text : {partitions[2]->getOSDisplayName(), partitions[2]->getVolumeFileSystem(),
                                   partitions[2]->getVolumeLabel(), partitions[2]->getVolumeSerialNumber()}) {
    EXPECT_EQ(text, "");
  }
}

TEST_F(WindowsReaderVolumes, VolumeInformationThatFailsIsLoggedAndTheReadGoesOn) {
  quarn_winapi::sim::Volume failing = volumeOn(3, 0);
  failing.mountPoints = {WINAPI_TEXT("F:\\")};
  // Just the label query fails. The mount point and file system still reach the partition, while
  // the label and the serial number stay empty.
  failing.faults = {{quarn_winapi::sim::VolumeQuery::Label, ERROR_NOT_READY}};
  ScopedDisk registered(quarn_test::wideString(kDrivePath), disk);
  ScopedVolume volume(failing);
  volumes->addFromVolume(quarn_test::volumePointer(3));
  std::vector<std::string> messages;
  // The sink refers to the local messages, so the previous one is put back as soon as the read is
  // done.
  tavo::LogSink previous = tavo::setLogSink([&](const tavo::CError&, const tavo::String& message,
                                                const tavo::String& text) {
    messages.push_back(message.toUTF8());
    EXPECT_EQ(text, "");
  });
  auto partitions = readPartitions(kDrivePath);
  tavo::setLogSink(previous);

  // Exactly one message is expected: the two partitions without a volume are no failure and log
  // nothing.
  EXPECT_EQ(messages, (std::vector<std::string>{"VolumeInfo could not be retrieved. will continue without it."}));
  ASSERT_EQ(partitions.size(), 3u);
  EXPECT_EQ(partitions[0]->getOSDisplayName(), "F:\\");
  EXPECT_EQ(partitions[0]->getVolumeFileSystem(), "NTFS");
  EXPECT_EQ(partitions[0]->getVolumeLabel(), "");
  EXPECT_EQ(partitions[0]->getVolumeSerialNumber(), "");
}

// A reader given another name of the drive (a host path) finds the volumes the map keeps under the drive's
// physical drive path, which the open device tells.
TEST_F(WindowsReaderVolumes, AreLookedUpUnderTheDrivesPhysicalDrivePath) {
  // Both names are registered with this disk, so opening either one tells the same drive number,
  // which leads to kDrivePath.
  disk.deviceNumber = kDriveNumber;
  const tavo::String otherName("/dev/simulated-disk");
  ScopedDisk physical(quarn_test::wideString(kDrivePath), disk);
  ScopedDisk hostName(quarn_test::wideString(otherName), disk);
  ScopedVolume volume(volumeOn(4, 2));
  volumes->addFromVolume(quarn_test::volumePointer(4));

  for (const tavo::String& path : {kDrivePath, otherName}) {
    SCOPED_TRACE(path.toUTF8());
    auto partitions = readPartitions(path);
    ASSERT_EQ(partitions.size(), 3u);
    EXPECT_EQ(partitions[2]->getVolumeLabel(), "LABEL4");
    // The volume lies on the third partition alone; the first must not pick it up.
    EXPECT_EQ(partitions[0]->getVolumeLabel(), "");
  }
}

// A partition of the drive counts its blocks from its own start, so the drive's volumes are not looked up for it.
TEST_F(WindowsReaderVolumes, AreNotLookedUpForAPartitionOfTheDrive) {
  disk.deviceNumber = kDriveNumber;
  ScopedDisk physical(quarn_test::wideString(kDrivePath), disk);
  Disk partitionDisk = disk;
  // This is all that sets the partition's device apart from the drive's. Layout and drive number
  // are the same, so a lookup by drive number alone would find the volume at block 6144 and fail
  // the last check.
  partitionDisk.partitionNumber = 1;
  const tavo::String partitionName("/dev/simulated-disk1");
  ScopedDisk partition(quarn_test::wideString(partitionName), partitionDisk);
  ScopedVolume volume(volumeOn(5, 2));
  volumes->addFromVolume(quarn_test::volumePointer(5));

  auto partitions = readPartitions(partitionName);
  ASSERT_EQ(partitions.size(), 3u);
  EXPECT_EQ(partitions[2]->getVolumeLabel(), "");
}

// A container (the extended partition, of either Windows type or the Linux one, and its records' links) holds the
// volume of its logical drive but carries none of its own.
TEST_F(WindowsReaderVolumes, ContainersCarryNoVolume) {
  for (BYTE extendedType : {BYTE{0x05}, BYTE{0x85}}) {
    SCOPED_TRACE(static_cast<int>(extendedType));
    // The extended partition covers 8192 to 16383. Index 4 is its logical drive at 10240, and the
    // entry after that is the link to 12288 to 16383, inside the extended partition.
    entries = {mbrLayoutEntry(8192, 8192, extendedType), mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(0, 0, 0),
               mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(10240, 2048, 0x07), mbrLayoutEntry(12288, 4096, 0x05),
               mbrLayoutEntry(0, 0, 0), mbrLayoutEntry(0, 0, 0)};
    disk.driveLayout = mbrDriveLayout(1, entries);
    ScopedDisk registered(quarn_test::wideString(kDrivePath), disk);
    ScopedVolume volume(volumeOn(6, 4));
    volumes->addFromVolume(quarn_test::volumePointer(6));

    auto partitions = readPartitions(kDrivePath);
    // The extended partition and the logical drive remain; the link has given way to its outer
    // container.
    ASSERT_EQ(partitions.size(), 2u);
    EXPECT_EQ(partitions[0]->getMBRType(), extendedType);
    EXPECT_EQ(partitions[0]->getVolumeLabel(), "");
    EXPECT_EQ(partitions[0]->getVolumeFileSystem(), "");
    EXPECT_EQ(partitions[1]->getVolumeLabel(), "LABEL6");
    // The second round needs a map without the first round's volume. The reader keeps the map it
    // was made with, so it has to be made anew as well.
    volumes = new CVolumeDiskExtents();
    reader = quarn::IPartitionTableReader::newPartitionTableReader(volumes.get());
  }
}

}  // namespace
