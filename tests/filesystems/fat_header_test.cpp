// CFATHeader: the values and checks of FAT boot sectors built field by field.
#include <quarn/filesystems.h>

#include "filesystems/boot_sector_builder.h"
#include "filesystems/header_test_support.h"

#include <tavo/streams.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace quarn_test {
namespace {

using quarn::CFATHeader;

// Builds FAT16 and FAT32 boot sectors by changing fields of two valid ones, then checks the
// computed layout, the refusals of load and the limits of the int getters. The header keeps the
// raw bytes and its getters work from them, so the tests also cover headers that were never
// loaded, failed to load or were edited through getRaw. The first cluster offset is the central
// value: the cluster count depends on it and fails with the same error when the sector size is 0.
// Expected values are written out in the tables.
const char kInvalidData[] = "Error reading FAT filesystem header. Invalid data.";
const char kNoSectorSize[] = "Error: CFATHeader::getFirstClusterOffset called on header with bytesPerSector=0";

// Only the size of Raw is compared, so bytes of the sector after it play no part. The sector must
// be at least that long.
bool holdsBytesOf(const CFATHeader& header, const Sector& sector) {
  return std::memcmp(&header.getRaw(), sector.data(), sizeof(CFATHeader::Raw)) == 0;
}

// One accepted sector, made from either base sector and a change, with the value each getter must
// return.
struct ValuesCase {
  const char* name;
  Sector (*make)();
  SectorChange change;
  int sectorSize;
  int clusterSize;
  int firstClusterOffset;
  std::int64_t clusterCount;
  int numberOfSectors;
  int sectorsPerFAT;
};

class FATHeaderValues : public testing::TestWithParam<ValuesCase> {};

TEST_P(FATHeaderValues, FollowFromTheParameterBlock) {
  const ValuesCase& row = GetParam();
  CFATHeader header = loaded<CFATHeader>(changed(row.make(), row.change));
  EXPECT_EQ(header.getSectorSizeBytes(), row.sectorSize);
  EXPECT_EQ(header.getClusterSizeBytes(), row.clusterSize);
  // The first cluster follows the reserved sectors, all FATs and the root directory, whose 32-byte
  // entries are rounded up to whole sectors: 4 + 2 x 250 + 32 = 536 for the FAT16 sector.
  EXPECT_EQ(header.getFirstClusterOffsetBytes(), row.firstClusterOffset);
  // FAT numbers its data clusters from 2, whatever the sector holds.
  EXPECT_EQ(header.getFirstClusterNumber(), 2);
  // The count is the sectors after the first cluster's start divided by the sectors per cluster,
  // rounded down: (256000 - 536) / 4 = 63866.
  EXPECT_EQ(header.getTotalClusterCount(), row.clusterCount);
  EXPECT_EQ(header.getNumberOfSectors(), row.numberOfSectors);
  EXPECT_EQ(header.getSectorsPerFAT(), row.sectorsPerFAT);
}

// A 513th root entry needs a 33rd sector, which moves the start to 537 and leaves 63865 whole
// clusters. The 16-bit fields win only when they are not 0; otherwise the 32-bit ones count. Zero
// sectors per cluster must give 0 clusters and not a division by zero, and a volume of 2000
// sectors whose data would start at 2032 must give 0 and not a negative count. With 2040 sectors,
// exactly one cluster of 8 fits.
INSTANTIATE_TEST_SUITE_P(
    Sectors, FATHeaderValues,
    testing::Values(
        ValuesCase{"fat16", makeFAT16Sector, noChange(), 512, 2048, (4 + 500 + 32) * 512, 63866, 256000, 250},
        ValuesCase{"fat32", makeFAT32Sector, noChange(), 512, 4096, (32 + 2000) * 512, 124746, 1000000, 1000},
        // The root directory of 512 entries takes 4 sectors of 4096 bytes.
        ValuesCase{"sectors_of_4096_bytes", makeFAT16Sector, set16(11, 4096), 4096, 16384, 508 * 4096, 63873,
                   256000, 250},
        // A multiple of 512 that is no power of two passes; 512 x 32 bytes of root entries take 11 such sectors.
        ValuesCase{"sectors_of_1536_bytes", makeFAT16Sector, set16(11, 1536), 1536, 6144, 515 * 1536, 63871, 256000,
                   250},
        ValuesCase{"root_directory_rounded_up_to_a_sector", makeFAT16Sector, set16(17, 513), 512, 2048, 537 * 512,
                   63865, 256000, 250},
        ValuesCase{"sixteen_bit_total_field_wins", makeFAT16Sector, set16(19, 60000), 512, 2048, 536 * 512, 14866,
                   60000, 250},
        ValuesCase{"sixteen_bit_sectors_per_fat_field_wins", makeFAT32Sector, set16(22, 100), 512, 4096, 232 * 512,
                   124971, 1000000, 100},
        ValuesCase{"no_sectors_per_cluster_gives_no_clusters", makeFAT16Sector, set8(13, 0), 512, 0, 536 * 512, 0,
                   256000, 250},
        ValuesCase{"fats_reaching_past_the_volume_end_leave_no_clusters", makeFAT32Sector, set32(32, 2000), 512,
                   4096, 2032 * 512, 0, 2000, 1000},
        ValuesCase{"data_area_starting_at_the_volume_end", makeFAT32Sector, set32(32, 2032), 512, 4096, 2032 * 512,
                   0, 2032, 1000},
        ValuesCase{"one_cluster", makeFAT32Sector, set32(32, 2040), 512, 4096, 2032 * 512, 1, 2040, 1000},
        // 32 + 4194271 sectors of 512 bytes: the largest first cluster offset an int holds.
        ValuesCase{"largest_offset_that_fits", makeFAT32Sector,
                   both(both(set8(16, 1), set32(36, 4194271)), set32(32, 5000000)), 512, 4096, 2147483136, 100712,
                   5000000, 4194271},
        ValuesCase{"largest_total_that_fits", makeFAT32Sector, set32(32, 0x7FFFFFFF), 512, 4096, 2032 * 512,
                   268435201, 0x7FFFFFFF, 1000}),
    RowName());

// One sector that load must refuse. There is no message field, because all FAT refusals here share
// one text.
struct RejectedCase {
  const char* name;
  Sector (*make)();
  SectorChange change;
};

class FATHeaderRejects : public testing::TestWithParam<RejectedCase> {};

TEST_P(FATHeaderRejects, InvalidDataAndKeepsTheRejectedBytes) {
  const RejectedCase& row = GetParam();
  Sector sector = changed(row.make(), row.change);
  // Loading a valid FAT32 sector first makes the last check meaningful: the header must end up
  // with the refused bytes, not these.
  CFATHeader header = loaded<CFATHeader>(makeFAT32Sector());
  expectPlainError([&] { loadInto(header, sector); }, kInvalidData);
  EXPECT_TRUE(holdsBytesOf(header, sector));
}

// The sector size must be a nonzero multiple of 512, so 256 and 1000 fail. The root cluster must
// be at least 2 and the FSInfo sector not 0. These two checks also run on FAT16 sectors, where the
// same bytes lie inside the volume label: zeros in bytes 44 to 47 read as root cluster 0, and
// zeros in bytes 48 and 49 as FSInfo sector 0. A FAT16 sector therefore loads only if its label
// bytes pass as FAT32 fields.
INSTANTIATE_TEST_SUITE_P(
    Sectors, FATHeaderRejects,
    testing::Values(RejectedCase{"bytes_per_sector_0", makeFAT16Sector, set16(11, 0)},
                    RejectedCase{"bytes_per_sector_1000", makeFAT16Sector, set16(11, 1000)},
                    RejectedCase{"bytes_per_sector_256", makeFAT16Sector, set16(11, 256)},
                    RejectedCase{"no_fats", makeFAT16Sector, set8(16, 0)},
                    RejectedCase{"no_total_sectors", makeFAT16Sector, set32(32, 0)},
                    RejectedCase{"no_sectors_per_fat_on_fat32", makeFAT32Sector, set32(36, 0)},
                    // The 32-bit field of a FAT16 sector holds the drive number and signature, so both must be 0.
                    RejectedCase{"no_sectors_per_fat_on_fat16", makeFAT16Sector, both(set16(22, 0), set32(36, 0))},
                    RejectedCase{"root_cluster_1", makeFAT32Sector, set32(44, 1)},
                    RejectedCase{"root_cluster_0", makeFAT32Sector, set32(44, 0)},
                    RejectedCase{"fsinfo_sector_0", makeFAT32Sector, set16(48, 0)},
                    RejectedCase{"fat16_label_bytes_44_to_47_zero", makeFAT16Sector,
                                 setBytes(44, std::string(4, '\0'))},
                    RejectedCase{"fat16_label_bytes_48_and_49_zero", makeFAT16Sector,
                                 setBytes(48, std::string(2, '\0'))}),
    RowName());

TEST(FATHeader, DefaultHeaderIsZeroAndHasNoOffset) {
  CFATHeader header;
  EXPECT_TRUE(holdsBytesOf(header, Sector(512, 0)));
  // Without a load the size getters return the zero fields as they are and do not throw.
  EXPECT_EQ(header.getSectorSizeBytes(), 0);
  EXPECT_EQ(header.getClusterSizeBytes(), 0);
  EXPECT_EQ(header.getFirstClusterNumber(), 2);
  // The root directory cannot be rounded up to sectors of 0 bytes, so the getter throws before it
  // divides.
  expectPlainError([&] { header.getFirstClusterOffsetBytes(); }, kNoSectorSize);
  // The count needs the start of the data area, so it fails with the message that names the offset
  // getter.
  expectPlainError([&] { header.getTotalClusterCount(); }, kNoSectorSize);
}

TEST(FATHeader, HeaderRejectedForItsSectorSizeHasNoOffset) {
  CFATHeader header = loaded<CFATHeader>(makeFAT16Sector());
  // The failed load leaves the refused bytes in place, so the getters below see a sector size of 0
  // and not the 512 loaded before.
  EXPECT_THROW(loadInto(header, changed(makeFAT16Sector(), set16(11, 0))), tavo::CError);
  expectPlainError([&] { header.getFirstClusterOffsetBytes(); }, kNoSectorSize);
  expectPlainError([&] { header.getTotalClusterCount(); }, kNoSectorSize);
}

// Values beyond an int load, are counted in 64 bits, and are refused, never cut, by the int getters.
struct BeyondIntCase {
  const char* name;
  SectorChange change;
  std::function<int(const CFATHeader&)> getter;
  const char* message;
  // The count each row must still give, although one of its int getters throws.
  std::int64_t clusterCount;
};

class FATHeaderBeyondInt : public testing::TestWithParam<BeyondIntCase> {};

TEST_P(FATHeaderBeyondInt, RefusedByTheIntGetterAndCounted) {
  const BeyondIntCase& row = GetParam();
  // Unlike the exFAT rows, these sectors pass every check of load, so the limit shows up only when
  // a getter is called.
  CFATHeader header = loaded<CFATHeader>(changed(makeFAT32Sector(), row.change));
  expectPlainError([&] { row.getter(header); }, row.message);
  // The count is computed from the wide values, not through the int getters, so it stays correct
  // after one of them has refused.
  EXPECT_EQ(header.getTotalClusterCount(), row.clusterCount);
}

// The first row has one sector more than the largest offset that fits: 32 + 4194272 = 4194304
// sectors, or 2^31 bytes. In the second, 524320 sectors of 4096 bytes make 2147614720. The last
// row uses a single FAT, because two of 2^31 sectors would not fit on the volume; the 2147483615
// sectors that remain give 268435451 clusters of 8.
INSTANTIATE_TEST_SUITE_P(
    Sectors, FATHeaderBeyondInt,
    testing::Values(
        BeyondIntCase{"offset_of_2_gib", both(both(set8(16, 1), set32(36, 4194272)), set32(32, 5000000)),
                      &CFATHeader::getFirstClusterOffsetBytes,
                      "Error: CFATHeader::getFirstClusterOffsetBytes: the value 2147483648 does not fit in a 32-bit "
                      "int",
                      100712},
        // 32 + 2 x 262144 sectors of 4096 bytes, on a volume of 2^32 - 1 sectors.
        BeyondIntCase{"offset_beyond_2_gib_on_the_largest_volume",
                      both(both(set16(11, 4096), set32(36, 262144)), set32(32, 0xFFFFFFFF)),
                      &CFATHeader::getFirstClusterOffsetBytes,
                      "Error: CFATHeader::getFirstClusterOffsetBytes: the value 2147614720 does not fit in a 32-bit "
                      "int",
                      536805371},
        BeyondIntCase{"total_sectors_of_2_pow_31", set32(32, 0x80000000), &CFATHeader::getNumberOfSectors,
                      "Error: CFATHeader::getNumberOfSectors: the value 2147483648 does not fit in a 32-bit int",
                      268435202},
        BeyondIntCase{"total_sectors_of_2_pow_32_minus_1", set32(32, 0xFFFFFFFF), &CFATHeader::getNumberOfSectors,
                      "Error: CFATHeader::getNumberOfSectors: the value 4294967295 does not fit in a 32-bit int",
                      536870657},
        BeyondIntCase{"sectors_per_fat_of_2_pow_31",
                      both(both(set8(16, 1), set32(36, 0x80000000)), set32(32, 0xFFFFFFFF)),
                      &CFATHeader::getSectorsPerFAT,
                      "Error: CFATHeader::getSectorsPerFAT: the value 2147483648 does not fit in a 32-bit int",
                      268435451}),
    RowName());

TEST(FATHeader, CopiesAreIndependentValues) {
  CFATHeader original = loaded<CFATHeader>(makeFAT16Sector());
  CFATHeader copy(original);
  // The raw field is a little-endian byte array, so it is written with store16. Getters read the
  // raw bytes at each call, so the new size shows at once.
  disk_layout::le::store16(copy.getRaw().bytesPerSector, 4096);
  // The copy has its own bytes; if they were shared, the original would now report 4096 too.
  EXPECT_EQ(original.getSectorSizeBytes(), 512);
  EXPECT_EQ(copy.getSectorSizeBytes(), 4096);
  copy = original;
  EXPECT_EQ(copy.getSectorSizeBytes(), 512);
  // Assignment replaces the whole sector, so nothing of the edit remains in the copy.
  EXPECT_TRUE(holdsBytesOf(copy, makeFAT16Sector()));
}

}  // namespace
}  // namespace quarn_test
