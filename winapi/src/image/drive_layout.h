// IOCTL_DISK_GET_DRIVE_LAYOUT_EX from a disk's own sectors: the layout in the form Windows reports it, parsed by
// the Linux kernel's partition rules (its GPT parser first, then its MBR parser), so that every partition of the
// answer is one the kernel makes a node for, numbered as the node is named.
//
// MBR: PartitionCount is a multiple of 4: the MBR's four slots, then four entries for each extended boot record
// in chain order, the chain of each extended slot in slot order. A slot the kernel makes a partition of carries
// its type as written, its place and the kernel's number (1 to 4 for the MBR's slots, 5 on for logical
// partitions, in chain order); an extended slot of the MBR is a container entry with its whole length and its
// slot's number; the link of a record is a container entry at the extended partition's start plus the start
// written, numbered 0. Every other slot (empty, of size 0, or one the kernel passes over) is unused: type 0, zero
// offsets, number 0. HiddenSectors is the start as written in the slot; RecognizedPartition follows the types
// Windows mounts.
// GPT: one entry per entry the kernel takes, in array order, numbered by its index + 1.
// RAW: no entries, for a disk with no table the kernel takes and for a volume formatted over the whole disk.
#pragma once

#include "image/sector_source.h"

#include <winapi/winapi.h>

#include <cstdint>
#include <vector>

namespace quarn_winapi {
namespace image {

struct DriveLayout {
  DWORD partitionStyle = PARTITION_STYLE_RAW;
  DRIVE_LAYOUT_INFORMATION_MBR mbr{};
  DRIVE_LAYOUT_INFORMATION_GPT gpt{};
  std::vector<PARTITION_INFORMATION_EX> entries;
};

// A partition the host system made of the disk: its place in bytes and its number.
struct HostPartition {
  std::uint64_t startBytes = 0;
  std::uint64_t lengthBytes = 0;
  DWORD number = 0;
};

// The layout of the disk; RAW when it is too short to hold a table or its sectors are too small for one.
DriveLayout parseDriveLayout(const SectorSource& disk);
// Where the host has made the partitions of the disk, their places and numbers are the answer's and the table
// parsed here supplies the rest (types, names, GUIDs): a numbered entry the host has no partition for becomes
// unused (GPT: is left out), and a host partition the table does not show is added with its place and number
// alone. An extended partition keeps its whole length. A layout without partitions from the host stays as it is.
void applyHostPartitions(DriveLayout& layout, const std::vector<HostPartition>& partitions);
// The layout as DRIVE_LAYOUT_INFORMATION_EX in the caller's buffer; ERROR_INSUFFICIENT_BUFFER when the buffer
// cannot hold all of it.
DWORD fillDriveLayoutEx(const DriveLayout& layout, void* outBuffer, DWORD outSize, DWORD& bytesReturned);

}  // namespace image
}  // namespace quarn_winapi
