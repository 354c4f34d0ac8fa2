// The Linux kernel's two partition parsers the drive layout follows, and the limits they share.
#pragma once

#include "image/drive_layout.h"

#include <disk_layout/ebr_chain.h>

#include <cstdint>
#include <vector>

namespace quarn_winapi {
namespace image {

// The kernel keeps 256 partition slots per disk, slot 0 being the disk itself: partitions are numbered 1 to 255,
// in a GPT as in an MBR's chains.
constexpr std::uint32_t kPartitionSlots = disk_layout::mbr::kPartitionNumberLimit;

// An unused slot of an MBR or extended boot record: type 0, zero offsets, number 0.
PARTITION_INFORMATION_EX unusedMbrEntry();

// The GPT when the kernel takes one: a protective MBR in block0 and a valid primary header with its entry array.
bool parseGptPartitions(const SectorSource& disk, const std::vector<unsigned char>& block0, DriveLayout& layout);
// The MBR with its extended boot records when the kernel takes block0 as an MBR.
bool parseMbrPartitions(const SectorSource& disk, const std::vector<unsigned char>& block0, DriveLayout& layout);

}  // namespace image
}  // namespace quarn_winapi
