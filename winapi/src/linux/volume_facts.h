// What libblkid reads from a volume's superblock, in the terms GetVolumeInformationW gives: the label, the file
// system's Windows name ("NTFS", "FAT32", "FAT" for FAT12/16, "exFAT", else the host's name such as "ext4") and
// the serial as Windows shows it (the FAT or exFAT volume id, the low 32 bits of NTFS's 64-bit serial, 0 for file
// systems without one).
#pragma once

#include <winapi/winapi.h>

#include <string>

namespace quarn_winapi {
namespace host {

struct SuperblockFacts {
  std::string label;
  std::string fileSystem;
  DWORD serialNumber = 0;
};

// ERROR_SUCCESS with the facts of the block device at devicePath (fileSystem empty when libblkid knows none of
// its superblocks), or the error of opening or probing it.
DWORD probeSuperblock(const std::string& devicePath, SuperblockFacts& facts);

// The Windows name of a file system as far as the mount table's type tells it ("exFAT" for exfat, "NTFS" for ntfs
// and ntfs3); vfat, which may be FAT or FAT32, and the others keep the host's name.
std::string fileSystemOfMountType(const std::string& mountType);

}  // namespace host
}  // namespace quarn_winapi
