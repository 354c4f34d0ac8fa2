// A disk whose sectors fail from a partition's $Volume record on: each partition the probe could not read whole
// gets a warning naming it and the blocks that failed, and keeps what was read before (an NTFS volume whose label
// read failed is still NTFS). No device here fails a read on demand, so the disk is an image the field's tools
// made, read through a stream that fails from a chosen byte on.
#include "partition_contents.h"
#include "test_images.h"

#include "support/failing_stream.h"
#include "support/tool_image.h"

#include <quarn/extents.h>
#include <quarn/readers.h>

#include <disk_layout/little_endian.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tool_test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kNTFSStart = 2048;

const char kLayout[] =
    "label: dos\n"
    "start=2048, size=32MiB, type=7\n"
    "size=8MiB, type=83\n";

TEST(PartitionReadFailure, WarnsNamingThePartitionAndTheBlocksAndKeepsWhatWasRead) {
  QUARN_REQUIRE_TOOL("mkntfs");
  QUARN_REQUIRE_TOOL("blkid");
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  makeZeroFile(image, 48 * kMiB);
  writeLayout(image, kLayout, {});
  formatAt(image, kNTFSStart * 512, 32 * kMiB, {"mkntfs", "-F", "-Q", "-q", "-L", "Windows", "{}"});
  std::vector<unsigned char> bytes = quarn_test::readFileStart(image, 48 * kMiB);
  const unsigned char* bootSector = bytes.data() + kNTFSStart * 512;
  std::uint64_t clusterBytes = disk_layout::le::load16(bootSector + 11) * std::uint64_t{bootSector[13]};
  std::uint64_t volumeRecordBlock =
      kNTFSStart + (disk_layout::le::load64(bootSector + 48) * clusterBytes + 3 * 1024) / 512;
  tavo::TBuffer<unsigned char> content(bytes.size(), 1);
  std::memcpy(content.getData(), bytes.data(), bytes.size());
  quarn_test::CFailingStream disk(content, volumeRecordBlock * 512);
  tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
  reader->readFromStream(disk, quarn::CDiskGeometry(bytes.size() / 512, 512));

  std::vector<std::string> warnings;
  quarn::documents::PartitionContents contents = quarn::documents::probePartitions(disk, *reader, warnings);
  ASSERT_EQ(contents.size(), 2u);
  std::vector<std::string> fileSystems;
  for (const auto& [partition, partitionContent] : contents) {
    fileSystems.push_back(partitionContent.fileSystem);
    EXPECT_EQ(partitionContent.label, "");
    if (partitionContent.fileSystem == "NTFS") {
      EXPECT_EQ(partitionContent.uuid, quarn_test::runCommand("blkid -p -O " + std::to_string(kNTFSStart * 512) +
                                                  " -s UUID -o value '" + image + "'")
                                           .substr(0, 16));
    }
  }
  EXPECT_EQ(std::count(fileSystems.begin(), fileSystems.end(), "NTFS"), 1);
  EXPECT_EQ(std::count(fileSystems.begin(), fileSystems.end(), "unknown"), 1);
  ASSERT_EQ(warnings.size(), 2u);
  std::string failedBlocks =
      "blocks " + std::to_string(volumeRecordBlock) + " to " + std::to_string(volumeRecordBlock + 1);
  EXPECT_EQ(warnings[0].find("partition 1 at block 2048: reading its " + failedBlocks + " failed: " +
                             quarn_test::CFailingStream::kFailureMessage),
            0u)
      << warnings[0];
  EXPECT_NE(warnings[0].find("; NTFS is named from the blocks read before"), std::string::npos) << warnings[0];
  EXPECT_EQ(warnings[1].find("partition 2 at block 67584: reading its blocks 67584 to 67591 failed"), 0u)
      << warnings[1];
  EXPECT_NE(warnings[1].find("; its file system is not known"), std::string::npos) << warnings[1];
}

}  // namespace
}  // namespace tool_test
