// Every call by path opens the disk once: the geometry, the drive layout and the GPT headers come through the
// handle that read the disk.
#include "support/sector_builder.h"
#include "support/simulated_layout.h"
#include "support/wide_string.h"

#include <quarn/disk_signature.h>
#include <quarn/layout_check.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <winapi/sim.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using quarn_winapi::sim::Disk;

const tavo::String kDrivePath("\\\\.\\PhysicalDrive4790");

// A GPT disk with one partition, its image made by the sector builder and its layout as the system reports it.
Disk gptDisk() {
  quarn_test::GptDisk gpt;
  gpt.entries = {quarn_test::usedGptEntry(64, 1063, u"data")};
  tavo::TBuffer<unsigned char> image = gpt.image();
  Disk disk;
  disk.image.assign(image.getData(), image.getData() + image.getUsed());
  disk.driveLayout = quarn_test::gptDriveLayout(
      quarn_test::guidOf(0xD1), {quarn_test::gptLayoutEntry(64, 1000, quarn_test::guidOf(0xE1), WINAPI_TEXT("data"))});
  return disk;
}

Disk mbrDisk() {
  Disk disk = quarn_test::simulatedDisk(2048);
  disk.image[510] = 0x55;
  disk.image[511] = 0xAA;
  disk.driveLayout = quarn_test::mbrDriveLayout(0x1234ABCD, {quarn_test::mbrLayoutEntry(64, 1000, 0x83)});
  return disk;
}

void readRaw() {
  tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
  reader->readFromDisk(kDrivePath);
}

void readFromSystem() {
  tavo::P<quarn::CVolumeDiskExtents> volumes(new quarn::CVolumeDiskExtents());
  quarn::IPartitionTableReader::newPartitionTableReader(volumes.get())->readFromDisk(kDrivePath);
}

void checkLayout() {
  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  check->examineDisk(kDrivePath);
}

void readSignature() { quarn::CDiskSignatureReader(kDrivePath, quarn::CPartition::FORMAT_GPT, 512); }

struct PathCall {
  std::string name;
  std::function<void()> call;
};

TEST(OneOpenByPath, EveryCallByPathOpensTheDiskOnce) {
  const std::vector<PathCall> calls = {
      {"raw reader", readRaw},
      {"system reader", readFromSystem},
      {"layout check", checkLayout},
      {"disk signature", readSignature},
  };
  for (const Disk& disk : {mbrDisk(), gptDisk()}) {
    for (const PathCall& pathCall : calls) {
      SCOPED_TRACE(pathCall.name);
      quarn_winapi::sim::ScopedDisk registered(quarn_test::wideString(kDrivePath), disk);
      pathCall.call();
      EXPECT_EQ(quarn_winapi::sim::getOpenCount(quarn_test::wideString(kDrivePath)), 1u);
    }
  }
}

}  // namespace
