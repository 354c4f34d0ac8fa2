// IOCTL_DISK_GET_DRIVE_LAYOUT_EX on the host: the layout of a disk or image in the form Windows reports it.
//
// MBR: PartitionCount is a multiple of 4. The MBR's four slots come first, then four entries for each extended
// boot record in chain order, each record's slots in the order written. A logical partition's StartingOffset is
// its record's position plus the start written in it; a link to the next record is a container entry (type 0x05
// or 0x0F as written) at the extended partition's start plus the start written. Unused slots are type 0 with zero
// offsets. HiddenSectors is the start as written in the slot, relative to the sector that holds it (absolute for
// the MBR's own slots). PartitionNumber counts the entries that are neither unused nor containers from 1, in
// layout order; the others have 0. RecognizedPartition follows the types Windows mounts (FAT, NTFS, exFAT and
// their fault-tolerant forms).
// GPT: one entry per used entry of the entry array, in array order, numbered from 1.
// RAW: no entries, for a disk with no table and for a file system formatted over the whole disk.
#pragma once

#include <winapi/winapi.h>

#include <cstdint>
#include <vector>

namespace quarn_winapi {
namespace host {

struct DriveLayout {
  DWORD partitionStyle = PARTITION_STYLE_RAW;
  DRIVE_LAYOUT_INFORMATION_MBR mbr{};
  DRIVE_LAYOUT_INFORMATION_GPT gpt{};
  std::vector<PARTITION_INFORMATION_EX> entries;
};

// The layout of the disk open on fd, in sectors of sectorSize, sizeBytes long. Reads through a descriptor of its
// own, so that an unbuffered handle's alignment rules do not bind the reads.
DWORD readDriveLayout(int fd, DWORD sectorSize, std::uint64_t sizeBytes, DriveLayout& layout);
// The layout as DRIVE_LAYOUT_INFORMATION_EX in the caller's buffer; ERROR_INSUFFICIENT_BUFFER when the buffer
// cannot hold all of it.
DWORD fillDriveLayoutEx(const DriveLayout& layout, void* outBuffer, DWORD outSize, DWORD& bytesReturned);

}  // namespace host
}  // namespace quarn_winapi
