// CVolumeDiskExtents over simulated volumes and drives: the extents each volume reports, per drive and in order,
// the retry for more extents, the lookup of a partition's volume, and the two ways of adding many volumes.
#include "support/process_locale.h"
#include "support/simulated_layout.h"
#include "support/wide_string.h"

#include "volumes/volume_disk_extents_answer.h"

#include <quarn/volumes.h>

#include <tavo/errors.h>
#include <tavo/log.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using quarn::CVolumeDiskExtent;
using quarn::CVolumeDiskExtents;
using quarn_test::diskExtent;
using quarn_test::simulatedVolume;
using quarn_test::volumePointer;
using quarn_winapi::sim::Disk;
using quarn_winapi::sim::DriveRoot;
using quarn_winapi::sim::ScopedDisk;
using quarn_winapi::sim::ScopedDriveRoot;
using quarn_winapi::sim::ScopedVolume;
using quarn_winapi::sim::Volume;

// Checks how volumes' byte extents become per-drive lists of block extents, and how a partition is
// traced back to its volume. Each test registers simulated volumes for its own scope, adds them to
// the map by pointer or by enumeration, and reads the map back as text through extentsOn and
// drivePaths or queries it with findVolumePointerFromDiskExtent. A volume, and the drives it lies
// on, must be registered before it is added, since adding queries both. The tests of the answer's
// counts need no map and call the buffer helpers directly.
constexpr std::uint64_t MiB = 1024 * 1024;

// "start+length/blockSize seed" per extent of one drive.
std::vector<std::string> extentsOn(const CVolumeDiskExtents& map, const char* drivePath) {
  std::vector<std::string> lines;
  tavo::P<tavo::ITEnum<tavo::P<CVolumeDiskExtent>>> extents = map.getDiskExtentEnumOnPhysicalDrive(drivePath);
  while (extents->next()) {
    tavo::P<CVolumeDiskExtent> extent = extents->current();
    EXPECT_EQ(extent->getExtentType(), quarn::CDiskExtent::EXTENT_VOLUME);
    // Start and length are in blocks, not bytes. The substring skips the 11 characters up to and
    // including the opening brace of the volume name and takes the eight digits after it, which
    // seedText builds: seed 1 gives "10000001".
    lines.push_back(std::to_string(extent->getStart()) + "+" + std::to_string(extent->getLength()) + "/" +
                    std::to_string(extent->getBlockSize()) + " " +
                    extent->getVolumePointer().getID().toString().toUTF8().substr(11, 8));
  }
  return lines;
}

std::vector<std::string> drivePaths(const CVolumeDiskExtents& map) {
  std::vector<std::string> paths;
  tavo::P<tavo::ITEnum<tavo::String>> walk = map.getDiskPathEnum();
  while (walk->next()) {
    paths.push_back(walk->current().toUTF8());
  }
  return paths;
}

// The seed's volume name as extentsOn shows it.
std::string seedText(unsigned seed) {
  return std::to_string(10000000 + seed);
}

// Drives 2 and 10 with 512-byte sectors and drive 3 with 4096-byte sectors, for the volumes to lie on.
class VolumeDiskExtents : public testing::Test {
 protected:
  ScopedDisk drive2{quarn_test::physicalDrivePath(2), quarn_test::simulatedDisk(8192)};
  ScopedDisk drive10{quarn_test::physicalDrivePath(10), quarn_test::simulatedDisk(8192)};
  ScopedDisk drive3{quarn_test::physicalDrivePath(3), quarn_test::simulatedDisk(1024, 4096)};
  // GoogleTest builds a new fixture for each test, so the map starts empty each time. Being
  // declared last, it is destroyed before the drives.
  CVolumeDiskExtents map;
};

TEST_F(VolumeDiskExtents, AddFromVolumeListsEachExtentUnderItsDriveInOrder) {
  // Three extents: more than the first buffer holds, so the extents are asked for again.
  ScopedVolume spanning(simulatedVolume(
      1, {diskExtent(10, 1 * MiB, 1 * MiB), diskExtent(2, 2 * MiB, 1 * MiB), diskExtent(10, 3 * MiB, 512)}));
  // Neither value is a multiple of 4096: byte 1048676 falls in block 256, 100 bytes in, and 12287
  // bytes hold two whole blocks with 4095 left over, hence "256+2/4096" below.
  ScopedVolume single(simulatedVolume(2, {diskExtent(3, 1 * MiB + 100, 8192 + 4095)}));
  map.addFromVolume(volumePointer(1));
  map.addFromVolume(volumePointer(2));

  // Paths come back in lower case and sorted as text, so drive 10 stands before drive 2.
  EXPECT_EQ(drivePaths(map), (std::vector<std::string>{"\\\\.\\physicaldrive10", "\\\\.\\physicaldrive2",
                                                       "\\\\.\\physicaldrive3"}));
  // 1 MiB / 512 is block 2048 and 3 MiB / 512 is block 6144. The volume's extent on drive 2,
  // reported between these two, goes to that drive's own list.
  EXPECT_EQ(extentsOn(map, "\\\\.\\physicaldrive10"),
            (std::vector<std::string>{"2048+2048/512 " + seedText(1), "6144+1/512 " + seedText(1)}));
  EXPECT_EQ(extentsOn(map, "\\\\.\\PhysicalDrive2"), (std::vector<std::string>{"4096+2048/512 " + seedText(1)}));
  // Offsets round down to whole blocks of the drive's own block size.
  EXPECT_EQ(extentsOn(map, "\\\\.\\PHYSICALDRIVE3"), (std::vector<std::string>{"256+2/4096 " + seedText(2)}));
}

TEST_F(VolumeDiskExtents, AVolumeAddedTwiceIsListedTwiceAndCopiesShareTheMap) {
  ScopedVolume volume(simulatedVolume(1, {diskExtent(2, 1 * MiB, 1 * MiB)}));
  // The copy is taken while the map is still empty, and each object then adds the volume once.
  // Both showing two entries proves that they share one state and that duplicates are kept.
  CVolumeDiskExtents copy(map);
  copy.addFromVolume(volumePointer(1));
  map.addFromVolume(volumePointer(1));
  EXPECT_EQ(extentsOn(map, "\\\\.\\physicaldrive2").size(), 2u);
  EXPECT_EQ(extentsOn(copy, "\\\\.\\physicaldrive2").size(), 2u);
}

TEST_F(VolumeDiskExtents, FindsTheFirstVolumeThatLiesWithinTheExtent) {
  // On drive 2 (512-byte blocks): volume 1 over blocks 2048-4095, volume 2 in the middle of 8000-8099 and,
  // added later, volume 3 over the same blocks as volume 2.
  ScopedVolume first(simulatedVolume(1, {diskExtent(2, 2048 * 512, 2048 * 512)}));
  ScopedVolume second(simulatedVolume(2, {diskExtent(2, 8010 * 512, 10 * 512)}));
  ScopedVolume third(simulatedVolume(3, {diskExtent(2, 8010 * 512, 10 * 512)}));
  // The order of adding decides the result for volumes 2 and 3, which cover the same blocks
  // 8010-8019.
  for (unsigned seed : {1u, 2u, 3u}) {
    map.addFromVolume(volumePointer(seed));
  }
  struct Case {
    const char* name;
    const char* drivePath;
    // Start and length count blocks of the given blockSize, which may differ from the drive's own:
    // 256 blocks of 4096 bytes begin at byte 1048576, just as 2048 blocks of 512 do.
    std::uint64_t start, length, blockSize;
    unsigned expectedSeed;  // 0: no volume
  };
  // The volume must lie wholly inside the queried range. Volume 1 fills blocks 2048-4095, so a
  // query for 2049-4095 misses its first block and one for 2048-4094 misses its last; both find
  // nothing.
  const Case cases[] = {
      {"the same blocks", "\\\\.\\physicaldrive2", 2048, 2048, 512, 1},
      {"the same bytes in 4096-byte blocks", "\\\\.\\physicaldrive2", 256, 256, 4096, 1},
      {"in upper case", "\\\\.\\PhysicalDrive2", 2048, 2048, 512, 1},
      {"a volume starting one block before", "\\\\.\\physicaldrive2", 2049, 2047, 512, 0},
      {"a volume ending one block after", "\\\\.\\physicaldrive2", 2048, 2047, 512, 0},
      {"a volume in the middle; the first added wins", "\\\\.\\physicaldrive2", 8000, 100, 512, 2},
      {"another drive", "\\\\.\\physicaldrive10", 0, 8192, 512, 0},
      {"a drive not in the map", "\\\\.\\physicaldrive77", 0, 8192, 512, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tavo::CVolumePointer found = map.findVolumePointerFromDiskExtent(c.drivePath, c.start, c.length, c.blockSize);
    if (c.expectedSeed == 0) {
      EXPECT_FALSE(found.refersToVolume());
    } else {
      EXPECT_EQ(found, volumePointer(c.expectedSeed));
    }
  }
  EXPECT_TRUE(extentsOn(map, "\\\\.\\physicaldrive77").empty());
  // The queries for drives 10 and 77 must not have left empty entries behind.
  EXPECT_EQ(drivePaths(map), (std::vector<std::string>{"\\\\.\\physicaldrive2"}));
}

// Offsets and lengths are signed: one of 2^63 reads as negative and places the volume on no drive; summed
// unsigned it would end at byte 2^64, wrap to 0 and lie inside every partition.
TEST_F(VolumeDiskExtents, ANegativeOffsetOrLengthIsNoExtent) {
  const std::uint64_t twoTo63 = std::uint64_t{1} << 63;
  // Three shapes of bad extent: offset and length both negative, only the length negative, and
  // only the offset negative. Adding the volume must skip them without throwing.
  ScopedVolume wrapping(simulatedVolume(1, {diskExtent(2, twoTo63, twoTo63), diskExtent(2, 0, twoTo63 + 512),
                                            diskExtent(2, twoTo63 + 512, 512)}));
  ScopedVolume plain(simulatedVolume(2, {diskExtent(2, 4096 * 512, 512)}));
  map.addFromVolume(volumePointer(1));
  map.addFromVolume(volumePointer(2));
  EXPECT_EQ(extentsOn(map, "\\\\.\\physicaldrive2"), (std::vector<std::string>{"4096+1/512 " + seedText(2)}));
  // Blocks 0-2047 hold no valid extent, so a hit here could come only from one of the bad ones.
  EXPECT_FALSE(map.findVolumePointerFromDiskExtent("\\\\.\\physicaldrive2", 0, 2048, 512).refersToVolume());
  // Blocks 2048-6143 include volume 2's block 4096. Volume 1 was added first and would win if any
  // of its extents had been kept.
  EXPECT_EQ(map.findVolumePointerFromDiskExtent("\\\\.\\physicaldrive2", 2048, 4096, 512), volumePointer(2));
}

// The key folds ASCII only: under the Turkish locale the system's spelling of the drive still finds its volume.
TEST_F(VolumeDiskExtents, UpperCaseDrivePathsFindTheirVolumeUnderATurkishLocale) {
  quarn_test::ScopedProcessLocale turkish("tr_TR.UTF-8");
  QUARN_REQUIRE_LOCALE(turkish);
  ScopedVolume volume(simulatedVolume(1, {diskExtent(2, 2048 * 512, 2048 * 512)}));
  map.addFromVolume(volumePointer(1));
  EXPECT_EQ(drivePaths(map), (std::vector<std::string>{"\\\\.\\physicaldrive2"}));
  EXPECT_EQ(map.findVolumePointerFromDiskExtent("\\\\.\\PHYSICALDRIVE2", 2048, 2048, 512), volumePointer(1));
  EXPECT_EQ(extentsOn(map, "\\\\.\\PHYSICALDRIVE2").size(), 1u);
}

TEST_F(VolumeDiskExtents, FailingExtentQueryIsTheSystemError) {
  Volume denied = simulatedVolume(1, {diskExtent(2, 0, MiB)});
  denied.device.faults = {
      quarn_winapi::sim::Fault::onDeviceIoControl(IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, ERROR_ACCESS_DENIED)};
  const struct {
    unsigned seed;
    // One failure is injected into the extent query; the other comes from a volume with no
    // extents, whose query fails with ERROR_INVALID_FUNCTION.
    Volume volume;
    DWORD errorCode;
  } cases[] = {{1, denied, ERROR_ACCESS_DENIED}, {2, simulatedVolume(2, {}), ERROR_INVALID_FUNCTION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    ScopedVolume registered(c.volume);
    try {
      map.addFromVolume(volumePointer(c.seed));
      // Reached only when addFromVolume returns normally; without it a missing exception would
      // pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const tavo::CSysError& error) {
      EXPECT_EQ(error.getSystemCode(), c.errorCode);
      const tavo::CProps& props = error.getProps();
      // Fatal on a mismatch, so that the indexed reads below never go past the last property.
      ASSERT_EQ(props.getCount(), 3u);
      EXPECT_EQ(props.getKey(0), "func");
      // The space before the closing parenthesis is part of the expected text.
      EXPECT_EQ(props.getValue(0), "DeviceIoControl(IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS )");
      EXPECT_EQ(props.getKey(1), "action");
      EXPECT_EQ(props.getValue(1), "CVolumeDiskExtents::addFromVolume");
      EXPECT_EQ(props.getKey(2), "path");
      // The device path: the volume name without its trailing backslash.
      WideString name = quarn_test::volumeName(c.seed);
      EXPECT_EQ(props.getValue(2), quarn_test::stringOf(name.data(), name.size() - 1));
    }
  }
  // A failed query must not leave a drive entry in the map.
  EXPECT_TRUE(drivePaths(map).empty());
}

TEST_F(VolumeDiskExtents, ADriveWithoutASectorSizeIsAnError) {
  ScopedDisk drive5(quarn_test::physicalDrivePath(5), quarn_test::simulatedDisk(1024, 0));
  // The order matters: drive 2 comes first, so its extent is already in the map when drive 5, with
  // a sector size of 0, makes the call throw. Nothing is rolled back.
  ScopedVolume volume(simulatedVolume(1, {diskExtent(2, 0, MiB), diskExtent(5, 0, MiB)}));
  EXPECT_THROW(map.addFromVolume(volumePointer(1)), tavo::CError);
  // The extent before the failing one stays.
  EXPECT_EQ(extentsOn(map, "\\\\.\\physicaldrive2").size(), 1u);
}

// Counts the system reports are bounded before they size a buffer or a walk.
TEST(VolumeDiskExtentsAnswer, RefusesCountsThatNoBufferHolds) {
  const tavo::String device("\\\\?\\Volume{x}");
  EXPECT_EQ(quarn::extentsBufferBytes(3, device), 3u * 24 + 32);
  EXPECT_EQ(quarn::extentsBufferBytes(65536, device), 65536u * 24 + 32);
  EXPECT_THROW(quarn::extentsBufferBytes(65537, device), tavo::CError);
  // 178956970 * 24 + 32 is 4294967312, which wraps to 16 in 32 bits: a huge count would ask for a
  // tiny buffer. The limit lies far below that, with 65536 accepted and 65537 refused.
  EXPECT_THROW(quarn::extentsBufferBytes(178956970, device), tavo::CError);
  EXPECT_THROW(quarn::extentsBufferBytes(0xFFFFFFFFu, device), tavo::CError);

  struct Case {
    std::uint32_t count;
    std::size_t bufferBytes;
    int expected;  // -1: refused
  };
  // A 32-byte answer has room for one extent and a 56-byte answer for two, so a count one higher
  // is refused in each case. Counts with the top bit set yield 0 extents instead of an error.
  const Case cases[] = {{0, 32, 0}, {1, 32, 1}, {2, 32, -1}, {2, 56, 2}, {3, 56, -1}, {0x80000000u, 32, 0},
                        {0xFFFFFFFFu, 32, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    tavo::TBuffer<unsigned char> answer(c.bufferBytes, -1);
    // Only the count at the start of the answer is filled in; the result depends on it and on the
    // buffer's size, not on the extents.
    std::memcpy(answer.getData(), &c.count, sizeof c.count);
    if (c.expected < 0) {
      EXPECT_THROW(quarn::extentCountWithin(answer, device), tavo::CError);
    } else {
      EXPECT_EQ(quarn::extentCountWithin(answer, device), c.expected);
    }
  }
}

// Collects the messages of tavo's log while it lives.
class LogMessages {
 public:
  // The sink holds a pointer to this object, so the object must stay where it was built and must
  // not be copied.
  LogMessages()
      : previous(tavo::setLogSink([this](const tavo::CError&, const tavo::String& message, const tavo::String&) {
          messages.push_back(message.toUTF8());
        })) {}
  ~LogMessages() { tavo::setLogSink(previous); }
  // Has to be declared before previous: members are built in declaration order, and setting up
  // previous installs the sink that appends here.
  std::vector<std::string> messages;

 private:
  tavo::LogSink previous;
};

TEST_F(VolumeDiskExtents, AddFromMountedVolumesLogsAFailingVolumeAndGoesOn) {
  ScopedVolume first(simulatedVolume(1, {diskExtent(2, 0, MiB)}));
  // A volume without a name has an empty identifier: it is skipped without a message.
  Volume nameless = simulatedVolume(9, {diskExtent(3, 0, MiB)});
  nameless.name.clear();
  ScopedVolume unnamed(nameless);
  // The failing volume sits between two good ones, so drive 10 in the result shows that the walk
  // went on after the error.
  ScopedVolume failing(simulatedVolume(2, {}));
  ScopedVolume third(simulatedVolume(3, {diskExtent(10, 0, MiB)}));
  LogMessages log;
  map.addFromMountedVolumes();
  WideString failingName = quarn_test::volumeName(2);
  // Comparing the whole list also proves that the nameless volume logged nothing. The message
  // quotes the full volume name, trailing backslash included, unlike the "path" property of the
  // error itself.
  EXPECT_EQ(log.messages, (std::vector<std::string>{"CVolumeDiskExtents::addFromMountedVolumes error adding volume '" +
                                                    quarn_test::stringOf(failingName)
                                                        .toUTF8() +
                                                    "'"}));
  EXPECT_EQ(drivePaths(map), (std::vector<std::string>{"\\\\.\\physicaldrive10", "\\\\.\\physicaldrive2"}));
}

TEST_F(VolumeDiskExtents, AddFromMountedVolumesPassesOnAFailingEnumeration) {
  ScopedVolume volume(simulatedVolume(1, {diskExtent(2, 0, MiB)}));
  // The fault hits the start of the enumeration, not a single volume, so there is nothing to skip
  // and the error reaches the caller. The volume registered above would otherwise have put drive 2
  // in the map.
  quarn_winapi::sim::ScopedSystemFault fault(quarn_winapi::sim::SystemCall::FindFirstVolume, ERROR_ACCESS_DENIED);
  EXPECT_THROW(map.addFromMountedVolumes(), tavo::CError);
  EXPECT_TRUE(drivePaths(map).empty());
}

TEST_F(VolumeDiskExtents, AddFromWindowsFixedDrivesSkipsOtherDrivesAndStopsAtAFailure) {
  ScopedVolume fixed(simulatedVolume(1, {diskExtent(2, 0, MiB)}));
  ScopedVolume removable(simulatedVolume(2, {diskExtent(3, 0, MiB)}));
  ScopedVolume failing(simulatedVolume(3, {}));
  ScopedVolume afterFailure(simulatedVolume(4, {diskExtent(10, 0, MiB)}));
  // Each drive letter leads to a volume by name, and each volume lies on a different drive, so the
  // paths in the map tell which letters were taken.
  ScopedDriveRoot c(DriveRoot{WINAPI_TEXT("C:\\"), DRIVE_FIXED, quarn_test::volumeName(1)});
  ScopedDriveRoot d(DriveRoot{WINAPI_TEXT("D:\\"), DRIVE_REMOVABLE, quarn_test::volumeName(2)});
  ScopedDriveRoot e(DriveRoot{WINAPI_TEXT("E:\\"), DRIVE_FIXED, quarn_test::volumeName(3)});
  ScopedDriveRoot f(DriveRoot{WINAPI_TEXT("F:\\"), DRIVE_FIXED, quarn_test::volumeName(4)});
  LogMessages log;
  EXPECT_THROW(map.addFromWindowsFixedDrives(), tavo::CSysError);
  // Drive 2 from C: stays although the call threw. Drive 3 is absent because D: is removable, and
  // drive 10 because the walk ended at E: before reaching F:.
  EXPECT_EQ(drivePaths(map), (std::vector<std::string>{"\\\\.\\physicaldrive2"}));
  // Unlike addFromMountedVolumes, this way of adding hands a volume's failure to the caller and
  // logs nothing.
  EXPECT_TRUE(log.messages.empty());
}

}  // namespace
