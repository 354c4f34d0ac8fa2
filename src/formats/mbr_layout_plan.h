// The MBR layout a CMBRLayoutWriter writes, judged before a byte is written: the primary entries in their slots,
// the one extended partition, and its logical partitions in chain order, each with the block of its record.
#pragma once

#include <quarn/extents.h>
#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <disk_layout/mbr_layout.h>

#include <tavo/base.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quarn {

struct MBRLayoutPlan {
  struct Logical {
    tavo::P<CMBRPartition> partition;
    // The block of the extended boot record that holds the partition.
    std::uint64_t recordBlock;
  };

  std::uint64_t blockSize = 0;
  // Slot i holds entry number i + 1; empty where no partition has that number.
  std::array<tavo::P<CMBRPartition>, disk_layout::mbr::kEntryCount> slots;
  // The extended partition among the slots, empty when there is none.
  tavo::P<CMBRPartition> extended;
  // In the order of their entry numbers, 5 on.
  std::vector<Logical> logicals;
};

// Judges table for the disk of geometry and gives what is to be written; throws CError naming the first partition
// at fault. Partitions without blocks take no entry, and extents that are no MBR partitions are not written.
MBRLayoutPlan planMBRLayout(const CMBRPartitionTable& table, const CDiskGeometry& geometry);

}  // namespace quarn
