// Telling a volume boot sector in block 0 from an MBR. Both end in 0x55 0xAA, and a volume's boot code can pass
// the MBR entry tests as garbage partitions, so the boot sector and the entries the MBR parser accepted decide
// together.
#include "readers/volume_boot_sector.h"

#include <quarn/filesystems.h>

#include <disk_layout/mbr_layout.h>

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/streams.h>

#include <cstring>

namespace quarn {

namespace mbr = disk_layout::mbr;

namespace {

constexpr std::size_t kBootSectorBytes = 512;

// A short jump over the parameter block (EB xx 90) or a near jump (E9 xx xx), as every FAT, exFAT and NTFS
// volume starts.
bool startsWithX86Jump(const unsigned char* sector) {
  return (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
}

bool hasFileSystemID(const unsigned char* sector, const char* id) {
  return std::memcmp(sector + 3, id, 8) == 0;
}

bool isPowerOfTwo(unsigned value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// A FAT parameter block that the FAT header accepts, with a media descriptor and a cluster size that a FAT
// formatter writes, so that boot code of an MBR that happens to begin with a jump is not taken for one.
bool hasFATParameterBlock(const unsigned char* sector) {
  auto bytes = tavo::TBuffer<unsigned char>::forOverwrite(kBootSectorBytes, -1);
  std::memcpy(bytes.getData(), sector, kBootSectorBytes);
  tavo::CBufferStream stream(bytes, 2.0);
  CFATHeader header;
  try {
    header.load(stream);
  } catch (const tavo::CError&) {
    return false;
  }
  const CFATHeader::Raw& raw = header.getRaw();
  unsigned media = raw.media[0];
  return (media == 0xF0 || media >= 0xF8) && isPowerOfTwo(raw.sectorsPerCluster[0]);
}

}  // namespace

bool isVolumeBootSector(const unsigned char* sector) {
  if (!startsWithX86Jump(sector)) {
    return false;
  }
  return hasFileSystemID(sector, "EXFAT   ") || hasFileSystemID(sector, "NTFS    ") ||
         hasFATParameterBlock(sector);
}

bool isWholeDiskVolume(const unsigned char* sector, int acceptedEntryCount, bool protectiveEntryFound) {
  if (protectiveEntryFound || !isVolumeBootSector(sector)) {
    return false;
  }
  return acceptedEntryCount == 0 || mbr::hasInvalidStatusByte(sector);
}

}  // namespace quarn
