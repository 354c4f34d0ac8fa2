// Telling a volume boot sector in block 0 (a disk formatted without a partition table) from an MBR.
#pragma once

namespace quarn {

// Whether the first 512 bytes of sector are the boot sector of a FAT, exFAT or NTFS volume: an x86 jump at byte 0
// and either the file system id at byte 3 or a FAT BIOS parameter block that the FAT header accepts.
bool isVolumeBootSector(const unsigned char* sector);

}  // namespace quarn
