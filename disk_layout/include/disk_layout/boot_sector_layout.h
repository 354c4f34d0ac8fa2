// Byte positions of a volume boot sector (the FAT BIOS parameter block, the file system id exFAT and NTFS write at
// byte 3), the FAT header's rule for a parameter block, and the one test that tells a volume formatted over a whole
// disk from an MBR, shared by the raw reader, the layout check, the FAT header and the host's drive layout.
#pragma once

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace disk_layout {
namespace fat {

// The BIOS parameter block, then the FAT32 fields that follow it.
constexpr std::size_t kBytesPerSectorOffset = 11;
constexpr std::size_t kSectorsPerClusterOffset = 13;
constexpr std::size_t kReservedSectorsOffset = 14;
constexpr std::size_t kFatCountOffset = 16;
constexpr std::size_t kRootEntryCountOffset = 17;
constexpr std::size_t kTotalSectors16Offset = 19;
constexpr std::size_t kMediaOffset = 21;
constexpr std::size_t kSectorsPerFat16Offset = 22;
constexpr std::size_t kTotalSectors32Offset = 32;
constexpr std::size_t kSectorsPerFat32Offset = 36;
constexpr std::size_t kRootClusterOffset = 44;
constexpr std::size_t kFsInfoSectorOffset = 48;
// The parameter block and the FAT32 fields end here: the rule below reads no byte beyond it.
constexpr std::size_t kParameterBlockEnd = 50;

// The 16-bit field, or the 32-bit one when the 16-bit one is 0; unsigned, as the format defines both.
inline std::uint32_t totalSectors(const unsigned char* sector) {
  std::uint32_t small = le::load16(sector + kTotalSectors16Offset);
  return small != 0 ? small : le::load32(sector + kTotalSectors32Offset);
}

inline std::uint32_t sectorsPerFat(const unsigned char* sector) {
  std::uint32_t small = le::load16(sector + kSectorsPerFat16Offset);
  return small != 0 ? small : le::load32(sector + kSectorsPerFat32Offset);
}

// The FAT header's test of a parameter block. The root cluster and FSInfo tests are made for every FAT volume: on
// FAT12 and FAT16 those bytes lie in the volume label, which formatters fill with text or spaces.
inline bool hasValidParameterBlock(const unsigned char* sector) {
  std::uint32_t bytesPerSector = le::load16(sector + kBytesPerSectorOffset);
  return bytesPerSector != 0 && bytesPerSector % 512 == 0 && sector[kFatCountOffset] != 0 &&
         totalSectors(sector) != 0 && sectorsPerFat(sector) != 0 && le::load32(sector + kRootClusterOffset) >= 2 &&
         le::load16(sector + kFsInfoSectorOffset) >= 1;
}

}  // namespace fat

namespace boot_sector {

constexpr std::size_t kFileSystemIdOffset = 3;
constexpr std::size_t kFileSystemIdBytes = 8;
constexpr char kExFatFileSystemId[] = "EXFAT   ";
constexpr char kNtfsFileSystemId[] = "NTFS    ";

// A short jump over the parameter block (EB xx 90) or a near jump (E9 xx xx), as every FAT, exFAT and NTFS
// volume starts.
inline bool startsWithX86Jump(const unsigned char* sector) {
  return (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
}

inline bool hasFileSystemId(const unsigned char* sector, const char* id) {
  return std::memcmp(sector + kFileSystemIdOffset, id, kFileSystemIdBytes) == 0;
}

// A parameter block the FAT header accepts, with a media descriptor (0xF0 or 0xF8 to 0xFF) and a power-of-two
// cluster as FAT formatters write them, so that MBR boot code that happens to begin with a jump is not one.
inline bool hasFormattedFatParameterBlock(const unsigned char* sector) {
  unsigned media = sector[fat::kMediaOffset];
  unsigned sectorsPerCluster = sector[fat::kSectorsPerClusterOffset];
  return fat::hasValidParameterBlock(sector) && (media == 0xF0 || media >= 0xF8) && sectorsPerCluster != 0 &&
         (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
}

// Whether the first 512 bytes of sector are the boot sector of a FAT, exFAT or NTFS volume.
inline bool isVolumeBootSector(const unsigned char* sector) {
  return startsWithX86Jump(sector) && (hasFileSystemId(sector, kExFatFileSystemId) ||
                                       hasFileSystemId(sector, kNtfsFileSystemId) ||
                                       hasFormattedFatParameterBlock(sector));
}

// Whether block 0, which ends in the boot signature, holds a volume formatted over the whole disk rather than an
// MBR, given how many of its entries the caller's parser takes as partitions. A disk partitioned after it held
// such a volume keeps the boot sector's bytes around the new table, so the boot sector alone does not decide: it is
// a volume only when no entry counts or a status byte is neither inactive nor active, which no partitioning tool
// writes.
inline bool isWholeDiskVolume(const unsigned char* sector, std::size_t partitionCount) {
  return isVolumeBootSector(sector) && (partitionCount == 0 || mbr::hasInvalidStatusByte(sector));
}

}  // namespace boot_sector
}  // namespace disk_layout
