// parseMBRSector: block 0 of a disk turned into an MBR table of its accepted primary entries; summarizeMBRSector:
// the same entries counted.
#include <quarn/mbr.h>
#include <quarn/partitions.h>

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include "formats/mbr_sector.h"

namespace quarn {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

// Creates no partition objects, so a caller can look at a sector cheaply before deciding to build
// its table.
MBRSectorSummary summarizeMBRSector(const unsigned char* sector) {
  MBRSectorSummary summary{le::load16(sector + mbr::kBootSignatureOffset) == mbr::kBootSignature, 0, false};
  // Without the signature the entry bytes are not looked at, and the count stays 0.
  if (!summary.hasBootSignature) {
    return summary;
  }
  for (std::size_t slot = 0; slot < mbr::kEntryCount; ++slot) {
    const unsigned char* entry = mbr::entryAt(sector, slot);
    if (mbr::isEntryAccepted(entry)) {
      ++summary.acceptedEntryCount;
      // The OR keeps an earlier find: a protective entry in slot 0 followed by an ordinary one in
      // slot 1 still gives true.
      summary.protectiveEntryFound = summary.protectiveEntryFound || entry[mbr::kEntryType] == mbr::kProtectiveType;
    }
  }
  return summary;
}

// Both output arguments are set even when the result is null. Null means no boot signature; a
// signed sector without accepted entries still gives a table, holding only block 0's extent.
tavo::P<CMBRPartitionTable> parseMBRSector(const unsigned char* sector, int blockSize, int& acceptedEntryCount,
                                           bool& protectiveEntryFound) {
  MBRSectorSummary summary = summarizeMBRSector(sector);
  acceptedEntryCount = summary.acceptedEntryCount;
  protectiveEntryFound = summary.protectiveEntryFound;
  if (!summary.hasBootSignature) {
    return tavo::P<CMBRPartitionTable>();
  }
  tavo::P<CMBRPartitionTable> table(new CMBRPartitionTable(le::load32(sector + mbr::kDiskSignatureOffset)));
  std::uint64_t blockBytes = static_cast<std::uint64_t>(static_cast<std::int64_t>(blockSize));
  // The four slots and block 0's own extent.
  table->getDiskExtentArray().reserve(mbr::kEntryCount + 1);
  for (std::size_t slot = 0; slot < mbr::kEntryCount; ++slot) {
    const unsigned char* entry = mbr::entryAt(sector, slot);
    // A rejected slot leaves a gap in the numbering: with slots 0 and 2 accepted, the partitions
    // get numbers 1 and 3.
    if (!mbr::isEntryAccepted(entry)) {
      continue;
    }
    unsigned char type = entry[mbr::kEntryType];
    tavo::P<CMBRPartition> partition(new CMBRPartition(le::load32(entry + mbr::kEntryFirstLBA),
                                                       le::load32(entry + mbr::kEntrySectorCount), blockBytes, type,
                                                       entry[mbr::kEntryStatus] == mbr::kActiveStatus));
    // Primary slots are numbered 1 to 4, as the partitioning tools number them.
    partition->setEntryNumber(static_cast<unsigned int>(slot + 1));
    table->add(partition.get());
  }
  // Block 0 comes last, after the partitions. It is a plain CDiskExtent, so buildSector's cast to
  // CMBRPartition passes over it.
  table->add(new CDiskExtent(0, 1, blockBytes, CDiskExtent::EXTENT_PARTITION_TABLE));
  return table;
}

}  // namespace quarn
