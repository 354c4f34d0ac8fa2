// CNTFSBootSector: volumes made by mkntfs compared with ntfsinfo, and sectors built field by field for the
// cluster sizes mkntfs does not make and the fields a damaged sector gets wrong.
#include <quarn/filesystems.h>

#include "filesystems/boot_sector_builder.h"
#include "filesystems/header_test_support.h"
#include "support/tool_image.h"

#include <tavo/disk_stream.h>
#include <tavo/errors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quarn_test {
namespace {

// Checks how CNTFSBootSector recognises, loads and refuses an NTFS boot sector. Volumes made by
// mkntfs are compared with the numbers ntfsinfo reports, and makeNTFSSector supplies a valid
// sector in memory that other tests alter. Fields are checked when the sector is loaded, but the
// getters for the MFT's place must check again, because getRaw lets a caller change the sector
// afterwards.
constexpr std::uint64_t kMiB = 1024 * 1024;

std::int64_t reported(const std::string& report, const std::string& pattern) {
  // The pattern's group captures the digits; the cast gives them the signed type in which the
  // tests compare sizes and counts.
  return static_cast<std::int64_t>(captureNumber(report, pattern));
}

struct NTFSVolume {
  const char* name;
  int sectorSize;
  int clusterSize;
};

class NTFSBootSectorFromTool : public testing::TestWithParam<NTFSVolume> {};

TEST_P(NTFSBootSectorFromTool, AgreesWithNtfsinfo) {
  QUARN_REQUIRE_TOOL("mkntfs");
  QUARN_REQUIRE_TOOL("ntfsinfo");
  const NTFSVolume& row = GetParam();
  TempDirectory directory;
  std::string image = directory.getFilePath("volume.img");
  makeSparseFile(image, 256 * kMiB);
  // Both sizes are passed in bytes. The --force option is needed because the target is a plain
  // file and not a block device.
  runCommand("mkntfs --quiet --force --fast -s " + std::to_string(row.sectorSize) + " -c " +
             std::to_string(row.clusterSize) + " '" + image + "' 2>/dev/null");
  std::string report = runCommand("ntfsinfo -m '" + image + "'");

  tavo::CDiskStream stream(tavo::String(image.c_str()), tavo::IIOStream::ACCESS_READ, false);
  EXPECT_TRUE(quarn::CNTFSBootSector::isNTFSBootSector(stream));
  // load reads from the current position, so the stream is put back to the sector's first byte,
  // wherever the check before it left off.
  stream.setPosition(0);
  quarn::CNTFSBootSector sector;
  sector.load(stream);
  EXPECT_EQ(sector.getSectorSizeBytes(), reported(report, R"(Sector Size: (\d+))"));
  EXPECT_EQ(sector.getClusterSizeBytes(), reported(report, R"(Cluster Size: (\d+))"));
  EXPECT_EQ(sector.getTotalClusterCount(), reported(report, R"(Volume Size in Clusters: (\d+))"));
  std::int64_t mftCluster = reported(report, R"(LCN of Data Attribute for FILE_MFT: (\d+))");
  EXPECT_EQ(sector.getMFTClusterNumber(), mftCluster);
  // Uses the row's cluster size rather than the sector's own, so an error in getClusterSizeBytes
  // cannot hide here.
  EXPECT_EQ(sector.getMFTOffsetBytes(), mftCluster * row.clusterSize);
}

// The rows span the plain form of the sectors-per-cluster byte: 4096 / 4096 is 1, 4096 / 512 is 8,
// and 65536 / 512 is 128, the largest count not written as a power of two.
INSTANTIATE_TEST_SUITE_P(Volumes, NTFSBootSectorFromTool,
                         testing::Values(NTFSVolume{"sectors_512_clusters_of_4k", 512, 4096},
                                         NTFSVolume{"sectors_4096", 4096, 4096},
                                         NTFSVolume{"clusters_of_64k", 512, 65536}),
                         RowName());

TEST(NTFSBootSector, OtherFileSystemsAreNotNTFS) {
  QUARN_REQUIRE_TOOL("mkfs.fat");
  TempDirectory directory;
  std::string image = directory.getFilePath("volume.img");
  makeSparseFile(image, 64 * kMiB);
  runCommand("mkfs.fat '" + image + "'");
  tavo::CDiskStream stream(tavo::String(image.c_str()), tavo::IIOStream::ACCESS_READ, false);
  // A FAT boot sector ends in the same signature 0x55 0xAA, so the signature alone must not be
  // taken for NTFS.
  EXPECT_FALSE(quarn::CNTFSBootSector::isNTFSBootSector(stream));
}

// 512-byte sectors, 8 per cluster, 1,000,000 sectors, the MFT at cluster 4 and its mirror at cluster 62,499.
Sector makeNTFSSector() {
  // The name field is 8 bytes long, hence the padding with spaces.
  Sector sector = makeSectorWithJump("NTFS    ");
  disk_layout::le::store16(&sector[11], 512);
  sector[13] = 8;
  sector[21] = 0xF8;
  disk_layout::le::store64(&sector[40], 1000000);
  disk_layout::le::store64(&sector[48], 4);
  disk_layout::le::store64(&sector[56], 62499);
  // Read as a signed byte this is -10, which stands for MFT records of 2^10 = 1024 bytes.
  sector[64] = 0xF6;
  sector[68] = 1;
  disk_layout::le::store64(&sector[72], 0x0123456789ABCDEFull);
  return sector;
}

TEST(NTFSBootSector, ReadsTheParameterBlock) {
  quarn::CNTFSBootSector sector = loaded<quarn::CNTFSBootSector>(makeNTFSSector());
  EXPECT_EQ(sector.getSectorSizeBytes(), 512);
  EXPECT_EQ(sector.getClusterSizeBytes(), 4096);
  EXPECT_EQ(sector.getTotalSectorCount(), 1000000);
  // 1,000,000 sectors at 8 per cluster; the MFT's offset below is 4 x 4096 = 16384.
  EXPECT_EQ(sector.getTotalClusterCount(), 125000);
  EXPECT_EQ(sector.getMFTClusterNumber(), 4);
  EXPECT_EQ(sector.getMFTOffsetBytes(), 16384);
  EXPECT_EQ(sector.getVolumeSerialNumber(), 0x0123456789ABCDEFull);
}

// A sectors-per-cluster byte above 128 counts 2^(256 - byte) sectors: 0xF8 gives 256 sectors of 512 bytes.
TEST(NTFSBootSector, ReadsAClusterSizeGivenAsAPowerOfTwo) {
  Sector bytes = makeNTFSSector();
  bytes[13] = 0xF8;
  quarn::CNTFSBootSector sector = loaded<quarn::CNTFSBootSector>(bytes);
  EXPECT_EQ(sector.getClusterSizeBytes(), 128 * 1024);
  // The division drops a partial cluster: 3906 clusters take 999,936 sectors and the last 64 are
  // not counted. The mirror's cluster 62,499 now lies past that count, so this test also depends
  // on load accepting such a mirror.
  EXPECT_EQ(sector.getTotalClusterCount(), 1000000 / 256);
  EXPECT_EQ(sector.getMFTOffsetBytes(), 4 * 128 * 1024);
}

struct DamagedSector {
  const char* name;
  SectorChange change;
  // The part of the message after the prefix that the test adds; the comparison is exact, down to
  // the full stop.
  const char* message;
};

class NTFSBootSectorRefuses : public testing::TestWithParam<DamagedSector> {};

TEST_P(NTFSBootSectorRefuses, ADamagedField) {
  Sector bytes = makeNTFSSector();
  GetParam().change(bytes);
  quarn::CNTFSBootSector sector;
  expectPlainError([&] { loadInto(sector, bytes); },
                   std::string("Error reading NTFS boot sector: ") + GetParam().message);
  // The object starts out empty, so a size of 0 shows that the failed load left nothing of the 512
  // or other value in the bytes.
  EXPECT_EQ(sector.getSectorSizeBytes(), 0) << "a refused sector is not kept";
}

// The limits are met from outside. 0xF0 means 2^16 sectors, or 32 MiB, where 0xF4 would still give
// 2 MiB; 0x81 means 2^127, a shift that no 64-bit value can hold and that must be caught before it
// is made. 0x0080000000000000 is 2^55 sectors, or 2^64 bytes. Clusters count from 0, so in a
// volume of 125000 the number 125000 is already one too far, and the message shows ~0 as unsigned.
INSTANTIATE_TEST_SUITE_P(
    Fields, NTFSBootSectorRefuses,
    testing::Values(
        DamagedSector{"other_name", setBytes(3, "MSDOS5.0"), "the sector does not name NTFS as its file system."},
        DamagedSector{"no_boot_signature", set16(510, 0), "the sector does not end in the boot signature 0x55 0xAA."},
        DamagedSector{"sector_of_0", set16(11, 0), "bytes per sector 0 is not a power of two from 256 to 4096."},
        DamagedSector{"sector_not_a_power_of_two", set16(11, 3000),
                      "bytes per sector 3000 is not a power of two from 256 to 4096."},
        DamagedSector{"sector_too_large", set16(11, 8192),
                      "bytes per sector 8192 is not a power of two from 256 to 4096."},
        DamagedSector{"cluster_of_0", set8(13, 0),
                      "sectors per cluster 0x00 gives no cluster size from one sector to 2 MiB."},
        DamagedSector{"cluster_not_a_power_of_two", set8(13, 3),
                      "sectors per cluster 0x03 gives no cluster size from one sector to 2 MiB."},
        DamagedSector{"cluster_beyond_2_mib", set8(13, 0xF0),
                      "sectors per cluster 0xF0 gives no cluster size from one sector to 2 MiB."},
        DamagedSector{"cluster_shift_beyond_64_bits", set8(13, 0x81),
                      "sectors per cluster 0x81 gives no cluster size from one sector to 2 MiB."},
        DamagedSector{"no_sectors", set64(40, 0), "total sectors 0 gives no volume size."},
        DamagedSector{"volume_beyond_63_bits", set64(40, 0x0080000000000000ull),
                      "total sectors 36028797018963968 gives no volume size."},
        DamagedSector{"mft_beyond_the_volume", set64(48, 125000),
                      "the MFT cluster 125000 lies beyond the volume's 125000 clusters."},
        DamagedSector{"mft_far_beyond", set64(48, ~0ull),
                      "the MFT cluster 18446744073709551615 lies beyond the volume's 125000 clusters."}),
    RowName());

// A sector changed through getRaw after its load is answered without wrapping.
TEST(NTFSBootSector, RefusesAnMFTOffsetBeyond63Bits) {
  quarn::CNTFSBootSector sector = loaded<quarn::CNTFSBootSector>(makeNTFSSector());
  // This cluster number still fits a signed 64-bit integer, but multiplied by the 4096 bytes of a
  // cluster it does not, so the offset must throw.
  disk_layout::le::store64(sector.getRaw().mftClusterNumber, 0x7FFFFFFFFFFFFFFFull);
  EXPECT_THROW(sector.getMFTOffsetBytes(), tavo::CError);
  // Here the number itself does not fit: converted to signed it would come back as -1.
  disk_layout::le::store64(sector.getRaw().mftClusterNumber, ~0ull);
  EXPECT_THROW(sector.getMFTClusterNumber(), tavo::CError);
}

}  // namespace
}  // namespace quarn_test
