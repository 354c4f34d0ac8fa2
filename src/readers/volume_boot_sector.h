// Telling a volume boot sector in block 0 (a disk formatted without a partition table) from an MBR.
#pragma once

namespace quarn {

// Whether the first 512 bytes of sector are the boot sector of a FAT, exFAT or NTFS volume: an x86 jump at byte 0
// and either the file system id at byte 3 or a FAT BIOS parameter block that the FAT header accepts.
bool isVolumeBootSector(const unsigned char* sector);

// Whether block 0 holds a volume formatted over the whole disk rather than an MBR, given what parseMBRSector found
// in it. A disk partitioned after it held such a volume keeps the boot sector's bytes around the new table, so the
// boot sector alone does not decide: an accepted protective entry always leads to the GPT, and otherwise the
// sector is a volume only when no entry is accepted or a status byte is neither inactive nor active, which no
// partitioning tool writes.
bool isWholeDiskVolume(const unsigned char* sector, int acceptedEntryCount, bool protectiveEntryFound);

}  // namespace quarn
