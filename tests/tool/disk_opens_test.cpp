// quarn-inspect reads a disk through one open handle: its geometry, its drive path, the raw reader, the probe and
// the layout check; with --os the system's reader opens the disk once more by its drive path. Counted on a
// simulated disk, which counts every open.
#include "disk_reading.h"

#include "support/sector_builder.h"
#include "support/simulated_layout.h"
#include "support/wide_string.h"

#include <quarn/volumes.h>

#include <winapi/sim.h>

#include <gtest/gtest.h>

#include <string>

namespace tool_test {
namespace {

constexpr DWORD kDeviceNumber = 4790;
const std::string kDrivePath = "\\\\.\\PhysicalDrive4790";

// A GPT disk with one partition, its image made by the sector builder and its layout as the system reports it,
// known to the system under its drive path's number.
quarn_winapi::sim::Disk gptDisk() {
  quarn_test::GptDisk gpt;
  gpt.entries = {quarn_test::usedGptEntry(64, 1063, u"data")};
  tavo::TBuffer<unsigned char> image = gpt.image();
  quarn_winapi::sim::Disk disk;
  disk.image.assign(image.getData(), image.getData() + image.getUsed());
  disk.driveLayout = quarn_test::gptDriveLayout(
      quarn_test::guidOf(0xD1), {quarn_test::gptLayoutEntry(64, 1000, quarn_test::guidOf(0xE1), WINAPI_TEXT("data"))});
  disk.deviceNumber = kDeviceNumber;
  return disk;
}

tavo::P<quarn::CVolumeDiskExtents> noVolumes() {
  return tavo::P<quarn::CVolumeDiskExtents>(new quarn::CVolumeDiskExtents());
}

TEST(DiskOpens, RawReadingOpensTheDiskOnce) {
  quarn_winapi::sim::ScopedDisk registered(quarn_test::wideString(kDrivePath), gptDisk());
  quarn::documents::DiskReading reading = quarn::documents::readDiskRaw(kDrivePath, 0, true);
  ASSERT_TRUE(reading.reader->getGPTTable());
  ASSERT_NE(reading.contents, nullptr);
  EXPECT_EQ(reading.contents->size(), 1u);
  EXPECT_EQ(quarn_winapi::sim::getOpenCount(registered.getPath()), 1u);
}

TEST(DiskOpens, SystemReadingOpensTheDiskTwice) {
  quarn_winapi::sim::ScopedDisk registered(quarn_test::wideString(kDrivePath), gptDisk());
  quarn::documents::DiskReading reading = quarn::documents::readDiskFromSystem(kDrivePath, true, noVolumes);
  ASSERT_TRUE(reading.reader->getGPTTable());
  EXPECT_EQ(reading.source.drivePath, kDrivePath);
  ASSERT_NE(reading.contents, nullptr);
  EXPECT_EQ(reading.contents->size(), 1u);
  EXPECT_TRUE(reading.warnings.empty());
  EXPECT_EQ(quarn_winapi::sim::getOpenCount(registered.getPath()), 2u);
}

}  // namespace
}  // namespace tool_test
