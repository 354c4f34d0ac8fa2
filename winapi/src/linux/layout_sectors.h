// The pieces the drive layout is built from: sector reads of the disk, the MBR with its extended boot records,
// and the GPT as libblkid found it.
#pragma once

#include "linux/blkid_calls.h"
#include "linux/drive_layout.h"

#include <cstdint>
#include <vector>

namespace quarn_winapi {
namespace host {

// Whole sectors of a disk, read with pread through a descriptor without O_DIRECT.
class DiskSectors {
 public:
  DiskSectors(int readFd, DWORD bytesPerSector, std::uint64_t diskBytes);
  DWORD getSectorSize() const { return sectorSize; }
  std::uint64_t getSectorCount() const { return sectorCount; }
  // False when the sector lies beyond the disk or cannot be read whole.
  bool read(std::uint64_t lba, std::vector<unsigned char>& sector) const;

 private:
  int fd;
  DWORD sectorSize;
  std::uint64_t sectorCount;
};

// Whether block 0 (at least 512 bytes) ends in the boot signature.
bool hasBootSignature(const std::vector<unsigned char>& sector);
// Whether block 0 is a FAT, exFAT or NTFS volume formatted over the whole disk rather than an MBR.
bool isWholeDiskVolume(const std::vector<unsigned char>& sector);
// Whether an MBR slot of block 0 is the protective 0xEE entry of a GPT disk.
bool hasProtectiveEntry(const std::vector<unsigned char>& sector);

// The MBR layout of block 0 and the extended boot records it leads to.
void buildMbrLayout(const DiskSectors& disk, const std::vector<unsigned char>& sector0, DriveLayout& layout);
// The GPT layout of the partitions libblkid listed, with the header's fields.
void buildGptLayout(const BlkidCalls& blkid, const DiskSectors& disk, blkid_partlist partitions, DriveLayout& layout);

}  // namespace host
}  // namespace quarn_winapi
