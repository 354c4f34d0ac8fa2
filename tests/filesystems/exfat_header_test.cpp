// CExFATHeader: the values and checks of exFAT main boot sectors built field by field.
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

using quarn::CExFATHeader;

// Builds exFAT boot sectors by changing fields of one valid sector, then checks what the header
// computes, what load refuses and what the int getters refuse. Accepted and rejected sectors go
// through load. Values that load would refuse are copied straight into the raw bytes, so that the
// getters can be tested without the checks. The tables state each expected number outright instead
// of computing it with the header's code.
const char kInvalidID[] = "Error reading exFAT filesystem header. Invalid filesystem id.";
const char kInvalidData[] = "Error reading exFAT filesystem header. Invalid data.";

// A header that holds the bytes without having loaded them, as after a failed load or a caller's getRaw.
CExFATHeader holding(const Sector& sector) {
  CExFATHeader header;
  // getRaw gives writable access to the header's own bytes, so this copy skips every check in
  // load. The sector must hold at least the size of Raw.
  std::memcpy(&header.getRaw(), sector.data(), sizeof(CExFATHeader::Raw));
  return header;
}

// One accepted sector, as a change to the valid one, and the values the getters must give for it.
struct ValuesCase {
  const char* name;
  SectorChange change;
  int sectorSize;
  int clusterSizeSectors;
  int clusterSize;
  int firstClusterOffset;
  std::int64_t clusterCount;
};

class ExFATHeaderValues : public testing::TestWithParam<ValuesCase> {};

TEST_P(ExFATHeaderValues, FollowFromTheBootSector) {
  const ValuesCase& row = GetParam();
  CExFATHeader header = loaded<CExFATHeader>(changed(makeExFATSector(), row.change));
  EXPECT_EQ(header.getSectorSizeBytes(), row.sectorSize);
  EXPECT_EQ(header.getClusterSizeSectors(), row.clusterSizeSectors);
  EXPECT_EQ(header.getClusterSizeBytes(), row.clusterSize);
  EXPECT_EQ(header.getFirstClusterOffsetBytes(), row.firstClusterOffset);
  // The header numbers exFAT clusters from 0 whatever the sector says, while the FAT header starts
  // at 2.
  EXPECT_EQ(header.getFirstClusterNumber(), 0);
  EXPECT_EQ(header.getTotalClusterCount(), row.clusterCount);
}

// The volume length grows wherever a change would push the heap past its end. With 65536 sectors
// per cluster, 1000 clusters end at sector 65538048, which 2^27 sectors hold. The largest offset
// is 4194303 x 512 = 2147483136, one sector short of 2 GiB. The count 0xFFFFFFFF must come back as
// 4294967295 and not as -1, which is why the expected count is 64 bits wide.
INSTANTIATE_TEST_SUITE_P(
    Sectors, ExFATHeaderValues,
    testing::Values(
        ValuesCase{"exfat", noChange(), 512, 8, 4096, 1048576, 1000},
        ValuesCase{"sectors_of_4096_bytes", both(set8(108, 12), set8(109, 0)), 4096, 1, 4096, 2048 * 4096, 1000},
        ValuesCase{"clusters_of_32_mib", both(set8(109, 16), set64(72, 1ull << 27)), 512, 65536, 33554432, 1048576,
                   1000},
        // Shifts count modulo 32.
        ValuesCase{"sector_shift_41_counts_as_9", set8(108, 41), 512, 8, 4096, 1048576, 1000},
        ValuesCase{"largest_offset_that_fits", both(set32(88, 4194303), set64(72, 1ull << 23)), 512, 8, 4096,
                   2147483136, 1000},
        ValuesCase{"clusters_counted_unsigned", both(set32(92, 0xFFFFFFFF), both(set8(109, 0), set64(72, 1ull << 33))),
                   512, 1, 512, 1048576, 4294967295}),
    RowName());

// One sector that load must refuse, with the exact message, which tells a wrong name from wrong
// data.
struct RejectedCase {
  const char* name;
  SectorChange change;
  const char* message;
};

class ExFATHeaderRejects : public testing::TestWithParam<RejectedCase> {};

TEST_P(ExFATHeaderRejects, WithItsMessageAndKeepsTheRejectedBytes) {
  const RejectedCase& row = GetParam();
  Sector sector = changed(makeExFATSector(), row.change);
  // The header first holds a valid sector, so the comparison at the end shows that the failed load
  // replaced those bytes and did not restore them.
  CExFATHeader header = loaded<CExFATHeader>(makeExFATSector());
  expectPlainError([&] { loadInto(header, sector); }, row.message);
  EXPECT_EQ(std::memcmp(&header.getRaw(), sector.data(), sector.size()), 0);
}

// The FAT must start before the volume's end, so a start equal to the length of 10048 sectors
// fails, while a heap that ends exactly there passes. One sector less, 10047, cuts the heap and
// fails. For the wrapping row, a 32-bit sum would give 2048 + 2^32 = 2048, which looks valid, so
// the end has to be computed in 64 bits. A cluster shift of 31 makes even a single cluster larger
// than the volume.
INSTANTIATE_TEST_SUITE_P(
    Sectors, ExFATHeaderRejects,
    testing::Values(
        RejectedCase{"name_padded_with_nul", setBytes(3, std::string("EXFAT\0\0\0", 8)), kInvalidID},
        RejectedCase{"name_in_lower_case", setBytes(3, "exfat   "), kInvalidID},
        RejectedCase{"ntfs_name", setBytes(3, "NTFS    "), kInvalidID},
        // The name is checked before the data.
        RejectedCase{"zero_sector", [](Sector& sector) { sector.assign(512, 0); }, kInvalidID},
        RejectedCase{"fat_at_the_volume_end", set32(80, 2048 + 8000), kInvalidData},
        RejectedCase{"heap_at_the_volume_end", set32(88, 2048 + 8000), kInvalidData},
        RejectedCase{"sectors_of_256_bytes", set8(108, 8), kInvalidData},
        RejectedCase{"sector_shift_31", set8(108, 31), kInvalidData},
        RejectedCase{"sector_shift_32_counts_as_0", set8(108, 32), kInvalidData},
        RejectedCase{"heap_one_sector_beyond_the_volume", set64(72, 2048 + 8000 - 1), kInvalidData},
        // 2^29 clusters of 8 sectors end 2^32 sectors past the heap, not back at its start.
        RejectedCase{"heap_end_wrapping_32_bits", set32(92, 0x20000000), kInvalidData},
        RejectedCase{"cluster_shift_31", both(set8(109, 31), set32(92, 1)), kInvalidData}),
    RowName());

// Nothing is loaded here, so no check runs. A shift of 0 means 1 << 0, which is why the sizes are
// 1 and not 0, while the offset and the count are plain zero fields.
TEST(ExFATHeader, DefaultHeaderGivesTheValuesOfZeroShifts) {
  CExFATHeader header;
  EXPECT_EQ(std::memcmp(&header.getRaw(), Sector(512, 0).data(), 512), 0);
  EXPECT_EQ(header.getSectorSizeBytes(), 1);
  EXPECT_EQ(header.getClusterSizeSectors(), 1);
  EXPECT_EQ(header.getClusterSizeBytes(), 1);
  EXPECT_EQ(header.getFirstClusterOffsetBytes(), 0);
  EXPECT_EQ(header.getFirstClusterNumber(), 0);
  EXPECT_EQ(header.getTotalClusterCount(), 0);
}

// Values beyond an int are refused, never cut, by the int getters.
struct BeyondIntCase {
  const char* name;
  SectorChange change;
  // A std::function can hold a pointer to a const member function, so each row names the getter it
  // tests.
  std::function<int(const CExFATHeader&)> getter;
  const char* message;
};

class ExFATHeaderBeyondInt : public testing::TestWithParam<BeyondIntCase> {};

TEST_P(ExFATHeaderBeyondInt, RefusedByTheIntGetter) {
  const BeyondIntCase& row = GetParam();
  // The bytes are placed without load, which refuses a sector shift of 31 and a heap that starts
  // beyond the volume.
  CExFATHeader header = holding(changed(makeExFATSector(), row.change));
  expectPlainError([&] { row.getter(header); }, row.message);
}

// Each message gives the full 64-bit value. Sectors of 2^31 bytes, 8 to a cluster, give
// 17179869184, and 4096-byte sectors shifted by 19 give exactly 2^31, the first value too large.
// Shifts of 255 count as 31, so the cluster is 2^62 bytes. The largest offset, (2^32 - 1) x 2^31,
// still fits in a signed 64-bit integer, so the product itself does not overflow.
INSTANTIATE_TEST_SUITE_P(
    Sectors, ExFATHeaderBeyondInt,
    testing::Values(
        BeyondIntCase{"sector_size_2_pow_31", set8(108, 31), &CExFATHeader::getSectorSizeBytes,
                      "Error: CExFATHeader::getSectorSizeBytes: the value 2147483648 does not fit in a 32-bit int"},
        BeyondIntCase{"cluster_of_2_pow_31_byte_sectors", set8(108, 31), &CExFATHeader::getClusterSizeBytes,
                      "Error: CExFATHeader::getClusterSizeBytes: the value 17179869184 does not fit in a 32-bit int"},
        BeyondIntCase{"cluster_of_2_pow_31_sectors", set8(109, 31), &CExFATHeader::getClusterSizeSectors,
                      "Error: CExFATHeader::getClusterSizeSectors: the value 2147483648 does not fit in a 32-bit "
                      "int"},
        BeyondIntCase{"cluster_of_2_gib", both(set8(108, 12), set8(109, 19)), &CExFATHeader::getClusterSizeBytes,
                      "Error: CExFATHeader::getClusterSizeBytes: the value 2147483648 does not fit in a 32-bit int"},
        BeyondIntCase{"largest_shifts", both(set8(108, 255), set8(109, 255)), &CExFATHeader::getClusterSizeBytes,
                      "Error: CExFATHeader::getClusterSizeBytes: the value 4611686018427387904 does not fit in a "
                      "32-bit int"},
        BeyondIntCase{"offset_of_2_gib", set32(88, 0x400000), &CExFATHeader::getFirstClusterOffsetBytes,
                      "Error: CExFATHeader::getFirstClusterOffsetBytes: the value 2147483648 does not fit in a "
                      "32-bit int"},
        BeyondIntCase{"largest_offset", both(set32(88, 0xFFFFFFFF), set8(108, 255)),
                      &CExFATHeader::getFirstClusterOffsetBytes,
                      "Error: CExFATHeader::getFirstClusterOffsetBytes: the value 9223372034707292160 does not fit "
                      "in a 32-bit int"}),
    RowName());

TEST(ExFATHeader, LoadedHeaderWithAHeapBeyond2GiBRefusesItsOffset) {
  // The heap starts at sector 4194304 and ends at 4202304, inside the 2^23 sectors of the volume,
  // so load accepts it.
  CExFATHeader header =
      loaded<CExFATHeader>(changed(makeExFATSector(), both(set32(88, 0x400000), set64(72, 1ull << 23))));
  // The offset is 4194304 x 512 = 2^31 bytes, one more than an int holds. Only this getter fails;
  // the cluster size and count below stay usable.
  EXPECT_THROW(header.getFirstClusterOffsetBytes(), tavo::CError);
  EXPECT_EQ(header.getClusterSizeBytes(), 4096);
  EXPECT_EQ(header.getTotalClusterCount(), 1000);
}

}  // namespace
}  // namespace quarn_test
