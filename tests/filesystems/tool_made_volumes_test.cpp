// The FAT and exFAT headers against volumes formatted at test time by mkfs.fat and mkfs.exfat, compared with what
// fsck.fat and dump.exfat report about the same volumes.
#include <quarn/filesystems.h>

#include "filesystems/header_test_support.h"
#include "support/loop_device.h"
#include "support/tool_image.h"

#include <tavo/disk_stream.h>
#include <tavo/streams.h>
#include <tavo/string.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarn_test {
namespace {

// Formats image files with the FAT and exFAT tools and checks that the header classes read the
// same geometry as the tools report. Each table row becomes one test: it makes an image, formats
// either the file itself or a loop device over it, and passes the path of whichever was formatted
// to an agreement check. That check runs the reporting tool once, loads the header through two
// kinds of stream, and compares both results with numbers picked from the report by regular
// expressions. Formatting has to come first, and every test works in a temporary directory of its
// own.
constexpr std::uint64_t kMiB = 1024 * 1024;

// The header loaded twice: through a buffer stream over the volume's first bytes, and through an unbuffered disk
// stream over the image or device, which asks for reads in whole sectors of the device.
template <class Header>
std::vector<Header> loadedBothWays(const std::string& path) {
  std::vector<Header> headers(2);
  // 4096 bytes cover a whole boot sector even at the largest sector size in the tables, so the
  // load from memory has as much to go on as the load from disk.
  std::vector<unsigned char> start = readFileStart(path, 4096);
  tavo::TBuffer<unsigned char> bytes = toBuffer(start);
  tavo::CBufferStream memory(bytes, 2.0);
  headers[0].load(memory);
  tavo::CDiskStream disk(tavo::String(path.c_str()), tavo::IIOStream::ACCESS_READ, false);
  headers[1].load(disk);
  return headers;
}

std::string shellQuoted(const std::string& path) {
  // Inside single quotes the shell takes every character literally up to the next single quote, so
  // the path itself must not contain one.
  return "'" + path + "'";
}

// The number a tool printed, as a signed value to compare with the headers' results.
std::int64_t reported(const std::string& report, const std::string& pattern) {
  // Each pattern has exactly one capture group. A number that only marks the place, like the byte
  // offset ahead of the sector number in the FAT check, has to stay outside a group.
  return static_cast<std::int64_t>(captureNumber(report, pattern));
}

struct FATVolume {
  const char* name;
  int fatBits;
  int sectorSize;
  // 0 lets mkfs.fat choose.
  int sectorsPerCluster;
  std::uint64_t imageBytes;
  // Formatted on a loop device of sectorSize-byte sectors, so that mkfs.fat takes the sector size from the device.
  bool onLoopDevice;
};

void expectAgreementWithFsck(const std::string& volume, int sectorSize) {
  // -v makes fsck.fat print the geometry, and -n keeps it from writing, so the loads that follow
  // see the volume as mkfs.fat left it.
  std::string report = runCommand("fsck.fat -v -n " + shellQuoted(volume));
  for (const quarn::CFATHeader& header : loadedBothWays<quarn::CFATHeader>(volume)) {
    // Compared with the row as well as the report, because header and tool could agree on a sector
    // size that the row did not ask for.
    EXPECT_EQ(header.getSectorSizeBytes(), sectorSize);
    EXPECT_EQ(header.getSectorSizeBytes(), reported(report, R"((\d+) bytes per logical sector)"));
    EXPECT_EQ(header.getClusterSizeBytes(), reported(report, R"((\d+) bytes per cluster)"));
    EXPECT_EQ(header.getFirstClusterOffsetBytes(), reported(report, R"(Data area starts at byte (\d+))"));
    EXPECT_EQ(header.getFirstClusterOffsetBytes() / header.getSectorSizeBytes(),
              reported(report, R"(Data area starts at byte \d+ \(sector (\d+)\))"));
    EXPECT_EQ(header.getTotalClusterCount(), reported(report, R"((\d+) data clusters)"));
    // Entries 0 and 1 of a FAT are reserved, so the first cluster of the data area is number 2.
    EXPECT_EQ(header.getFirstClusterNumber(), 2);
  }
}

class FATVolumeFromTool : public testing::TestWithParam<FATVolume> {};

TEST_P(FATVolumeFromTool, AgreesWithFsck) {
  QUARN_REQUIRE_TOOL("mkfs.fat");
  QUARN_REQUIRE_TOOL("fsck.fat");
  const FATVolume& row = GetParam();
  TempDirectory directory;
  std::string image = directory.getFilePath("volume.img");
  makeSparseFile(image, row.imageBytes);
  std::string options = "-F " + std::to_string(row.fatBits);
  if (row.sectorsPerCluster != 0) {
    options += " -s " + std::to_string(row.sectorsPerCluster);
  }
  if (!row.onLoopDevice) {
    // A plain file has no sector size of its own to pass on, so without -S the rows of 2048 and
    // 4096 bytes would be formatted with the default of 512.
    runCommand("mkfs.fat " + options + " -S " + std::to_string(row.sectorSize) + " " + shellQuoted(image));
    expectAgreementWithFsck(image, row.sectorSize);
    return;
  }
  // Declared after the directory and therefore destroyed before it, so the device goes while its
  // image file is still in place.
  LoopDevice device(image, static_cast<unsigned>(row.sectorSize));
  QUARN_REQUIRE_LOOP_DEVICE(device);
  runCommand("mkfs.fat " + options + " " + shellQuoted(device.getPath()));
  expectAgreementWithFsck(device.getPath(), row.sectorSize);
}

// The image sizes have to suit the FAT type, which follows from the cluster count: FAT12 stays
// below 4085 clusters and FAT16 below 65525. With 4096-byte sectors, 8 MiB gives at most 2048
// clusters and 64 MiB at most 16384.
INSTANTIATE_TEST_SUITE_P(Volumes, FATVolumeFromTool,
                         testing::Values(FATVolume{"fat12_sectors_512", 12, 512, 0, 8 * kMiB, false},
                                         FATVolume{"fat12_sectors_4096", 12, 4096, 0, 8 * kMiB, false},
                                         FATVolume{"fat16_sectors_512", 16, 512, 0, 64 * kMiB, false},
                                         FATVolume{"fat16_sectors_2048", 16, 2048, 0, 128 * kMiB, false},
                                         FATVolume{"fat16_sectors_4096", 16, 4096, 0, 64 * kMiB, false},
                                         FATVolume{"fat32_sectors_512", 32, 512, 0, 300 * kMiB, false},
                                         FATVolume{"fat32_sectors_4096", 32, 4096, 0, 300 * kMiB, false},
                                         FATVolume{"fat32_clusters_of_32k", 32, 512, 64, 2048 * kMiB, false},
                                         FATVolume{"fat16_on_a_4096_byte_loop_device", 16, 4096, 0, 64 * kMiB, true},
                                         FATVolume{"fat32_on_a_4096_byte_loop_device", 32, 4096, 0, 300 * kMiB,
                                                   true}),
                         RowName());

struct ExFATVolume {
  const char* name;
  // Other than 512: formatted on a loop device of that sector size, as mkfs.exfat takes it from the device.
  int sectorSize;
  // Empty lets mkfs.exfat choose.
  const char* clusterSize;
  std::uint64_t imageBytes;
};

void expectAgreementWithDump(const std::string& volume, int sectorSize) {
  std::string report = runCommand("dump.exfat " + shellQuoted(volume));
  // The report gives both sizes as powers of two, so they serve as shift counts: 9 stands for
  // 512-byte sectors, and 8 for 256 sectors in a cluster.
  std::int64_t sectorBits = reported(report, R"(Sector Size Bits:\s+(\d+))");
  std::int64_t clusterBits = reported(report, R"(Sector per Cluster bits:\s+(\d+))");
  for (const quarn::CExFATHeader& header : loadedBothWays<quarn::CExFATHeader>(volume)) {
    EXPECT_EQ(header.getSectorSizeBytes(), sectorSize);
    EXPECT_EQ(header.getSectorSizeBytes(), std::int64_t{1} << sectorBits);
    EXPECT_EQ(header.getClusterSizeSectors(), std::int64_t{1} << clusterBits);
    EXPECT_EQ(header.getClusterSizeBytes(), reported(report, R"(Cluster size:\s+(\d+))"));
    // The report counts this offset in sectors and the header in bytes; shifting by the sector
    // bits converts it, so sector 4096 with 9 bits becomes byte 2097152.
    EXPECT_EQ(header.getFirstClusterOffsetBytes(),
              reported(report, R"(Cluster Heap Offset \(sector offset\):\s+(\d+))") << sectorBits);
    EXPECT_EQ(header.getTotalClusterCount(), reported(report, R"(Cluster Count:\s+(\d+))"));
    EXPECT_EQ(header.getFirstClusterNumber(), 0);
  }
}

class ExFATVolumeFromTool : public testing::TestWithParam<ExFATVolume> {};

TEST_P(ExFATVolumeFromTool, AgreesWithDump) {
  QUARN_REQUIRE_TOOL("mkfs.exfat");
  QUARN_REQUIRE_TOOL("dump.exfat");
  const ExFATVolume& row = GetParam();
  TempDirectory directory;
  std::string image = directory.getFilePath("volume.img");
  makeSparseFile(image, row.imageBytes);
  // A chosen size brings its own trailing space, so the path can be appended either way. The first
  // character is read without a null check, so a row must use an empty string, not null.
  std::string options = *row.clusterSize != '\0' ? std::string("-c ") + row.clusterSize + " " : std::string();
  if (row.sectorSize == 512) {
    runCommand("mkfs.exfat " + options + shellQuoted(image));
    expectAgreementWithDump(image, row.sectorSize);
    return;
  }
  LoopDevice device(image, static_cast<unsigned>(row.sectorSize));
  QUARN_REQUIRE_LOOP_DEVICE(device);
  runCommand("mkfs.exfat " + options + shellQuoted(device.getPath()));
  expectAgreementWithDump(device.getPath(), row.sectorSize);
}

// The cluster sizes reach both ends of the shift: one-sector clusters give 0 bits, while 128K over
// 512-byte sectors and 1M over 4096-byte sectors both give 256 sectors, or 8 bits.
INSTANTIATE_TEST_SUITE_P(
    Volumes, ExFATVolumeFromTool,
    testing::Values(ExFATVolume{"sectors_512", 512, "", 64 * kMiB},
                    ExFATVolume{"sectors_512_clusters_of_128k", 512, "128K", 256 * kMiB},
                    ExFATVolume{"sectors_512_one_sector_clusters", 512, "512", 64 * kMiB},
                    ExFATVolume{"sectors_4096_on_a_loop_device", 4096, "", 64 * kMiB},
                    ExFATVolume{"sectors_4096_clusters_of_1m_on_a_loop_device", 4096, "1M", 512 * kMiB}),
    RowName());

}  // namespace
}  // namespace quarn_test
