// CPartitionTableReader_Windows on loop devices of this host: an extended partition's boot records and logical
// drives compared with sfdisk and mmls, and mounted exFAT, NTFS and ext4 volumes compared with blkid.
#include "support/loop_device.h"
#include "support/mounted_disk.h"
#include "support/sfdisk_listing.h"
#include "support/table_extents.h"
#include "support/tool_image.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <tavo/errors.h>
#include <tavo/log.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quarn::CDiskExtent;
using quarn::CMBRPartition;

// "start+length" of each extent, and the type of each MBR partition.
std::string describe(const tavo::P<CDiskExtent>& extent) {
  // Start and length are in blocks and the type is printed in decimal, so a type 0x83 partition of
  // 16384 blocks at 2048 reads "P 2048+16384 131".
  std::string text = std::to_string(extent->getStart()) + "+" + std::to_string(extent->getLength());
  // The cast gives a null pointer for an extent that is no MBR partition, and such an extent gets
  // the "T" form.
  tavo::P<CMBRPartition> partition = extent.cast<CMBRPartition>();
  return partition ? "P " + text + " " + std::to_string(partition->getMBRType()) : "T " + text;
}

// The sectors mmls lists as "Extended Table": the extended boot records.
std::vector<std::uint64_t> extendedTablesOf(const std::string& image) {
  std::istringstream lines(quarn_test::runCommand("mmls '" + image + "'"));
  std::vector<std::uint64_t> sectors;
  // Requires a numbered "Meta" row whose description begins with "Extended Table", and captures
  // its start column; the end and length columns are matched but not kept.
  const std::regex row(R"(^\d+:\s+Meta\s+(\d+)\s+\d+\s+\d+\s+Extended Table)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, row)) {
      sectors.push_back(std::stoull(match[1]));
    }
  }
  return sectors;
}

// Builds the expected lines from the two tools in the order in which the reader appends its
// extents: MBR, extended boot records, partitions, free blocks. The comparison therefore checks
// order as well as content.
TEST(WindowsReaderOnALoopDevice, ListsTheBootRecordsTheOuterContainerAndTheLogicalDrives) {
  QUARN_REQUIRE_TOOL("sfdisk");
  QUARN_REQUIRE_TOOL("mmls");
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 64 * 1024 * 1024);
  // The primary ends at 2048 + 16384 = 18432, where the extended partition starts. Without a size
  // it takes the rest of the disk, and the three entries after it become logical drives inside it.
  quarn_test::runCommand(
      "printf 'label: dos\\nstart=2048, size=8MiB, type=83\\nstart=18432, type=5\\nsize=8MiB, type=83\\n"
      "size=8MiB, type=7\\nsize=8MiB, type=c\\n' | sfdisk --quiet '" + image + "'");
  // Attached after sfdisk has written the image, so the device shows the finished table from the
  // start.
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);

  std::vector<std::string> expected{"T 0+1"};
  std::vector<std::uint64_t> ebrs = extendedTablesOf(image);
  // One boot record per logical drive. Fewer rows would mean that mmls's output no longer fits the
  // pattern, not that the reader is wrong.
  ASSERT_EQ(ebrs.size(), 3u);
  for (std::uint64_t sector : ebrs) {
    expected.push_back("T " + std::to_string(sector) + "+1");
  }
  nlohmann::json listing = quarn_test::sfdiskListing(image);
  for (const nlohmann::json& partition : listing["partitions"]) {
    // sfdisk gives the type as hexadecimal text; parsing it in base 16 and printing it in decimal
    // matches describe, as "83" becomes 131.
    expected.push_back("P " + std::to_string(partition["start"].get<std::uint64_t>()) + "+" +
                       std::to_string(partition["size"].get<std::uint64_t>()) + " " +
                       std::to_string(std::stoi(partition["type"].get<std::string>(), nullptr, 16)));
  }
  // The MBR takes block 0 and the first partition starts at 2048, so blocks 1 to 62 of the first
  // 63 are free.
  expected.push_back("T 1+62");

  // The map stays empty, since this test compares the table alone.
  tavo::P<quarn::CVolumeDiskExtents> volumes(new quarn::CVolumeDiskExtents());
  tavo::P<quarn::IPartitionTableReader> reader = quarn::IPartitionTableReader::newPartitionTableReader(volumes.get());
  // Both paths lead to the same loop device and must give the same table; one reader serves both,
  // so the second read also has to replace the first one's results.
  for (const std::string& path : {loop.getPath(), loop.getPhysicalDrivePath()}) {
    SCOPED_TRACE(path);
    reader->readFromDisk(path.c_str());
    ASSERT_TRUE(reader->getMBRTable());
    std::vector<std::string> table;
    for (const tavo::P<CDiskExtent>& extent : quarn_test::extentsOf(*reader->getDefaultTable())) {
      table.push_back(describe(extent));
    }
    EXPECT_EQ(table, expected);
    // The signature text is "%x": no leading zeros, where sfdisk writes "0x" and eight digits.
    EXPECT_EQ(std::stoul(reader->getMBRTable()->getDiskSignatureString().toUTF8(), nullptr, 16),
              std::stoul(listing["id"].get<std::string>(), nullptr, 16));
  }
}

using WindowsReaderOnMountedVolumes = quarn_test::MountedDiskTest;

// Given the whole image's host path, the reader finds the volumes the map keeps under the drive's physical drive
// path.
TEST_F(WindowsReaderOnMountedVolumes, ShowsEachPartitionsVolume) {
  tavo::P<quarn::CVolumeDiskExtents> volumes(new quarn::CVolumeDiskExtents());
  // Mutes the log while the host's mounted volumes are collected, since what is logged for volumes
  // outside this test says nothing about it. The earlier sink is back before the reader runs.
  tavo::LogSink previous = tavo::setLogSink([](const tavo::CError&, const tavo::String&, const tavo::String&) {});
  volumes->addFromMountedVolumes();
  tavo::setLogSink(previous);
  tavo::P<quarn::IPartitionTableReader> reader = quarn::IPartitionTableReader::newPartitionTableReader(volumes.get());
  reader->readFromDisk(disk->getDrive().getPath().c_str());

  auto partitions = quarn_test::partitionsOf<CMBRPartition>(*reader->getDefaultTable());
  // Partitions are paired with the expected ones by index below, so the counts must agree first.
  ASSERT_EQ(partitions.size(), disk->getPartitions().size());
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    const quarn_test::MountedPartition& expected = disk->getPartitions()[i];
    SCOPED_TRACE(expected.systemName);
    EXPECT_EQ(partitions[i]->getStart(), expected.start);
    EXPECT_EQ(partitions[i]->getLength(), expected.length);
    EXPECT_EQ(partitions[i]->getVolumeFileSystem().toUTF8(), expected.systemName);
    EXPECT_EQ(partitions[i]->getVolumeLabel().toUTF8(), expected.probed.at("LABEL"));
    EXPECT_EQ(partitions[i]->getVolumeSerialNumber().toUTF8(), expected.serial());
    EXPECT_EQ(partitions[i]->getOSDisplayName().toUTF8(), expected.mountPoint());
  }
}

}  // namespace
