// findBlockZeroRoad: block 0's entries counted as parseMBRSector accepts them, its boot sector told from an MBR,
// and the table built only where the road keeps one.
#include "formats/block_zero_road.h"

#include <quarn/mbr.h>

#include <disk_layout/boot_sector_layout.h>

#include "formats/mbr_sector.h"

#include <cstddef>

namespace quarn {
namespace {

using Kind = BlockZeroRoad::Kind;

Kind kindOf(const unsigned char* block0, const MBRSectorSummary& summary) {
  if (!summary.hasBootSignature) {
    return Kind::NoTable;
  }
  // An accepted protective entry always leads to the GPT, whatever boot sector lies around it.
  if (summary.protectiveEntryFound) {
    return summary.acceptedEntryCount > 1 ? Kind::HybridMBR : Kind::GPT;
  }
  // The entries that count are those parseMBRSector accepts, not the host's partitions (its entry test says why).
  if (disk_layout::boot_sector::isWholeDiskVolume(block0, static_cast<std::size_t>(summary.acceptedEntryCount))) {
    return Kind::WholeDiskVolume;
  }
  return Kind::MBR;
}

tavo::P<CMBRPartitionTable> mbrTableOf(const unsigned char* block0, int blockSize) {
  int acceptedEntryCount = 0;
  bool protectiveEntryFound = false;
  return parseMBRSector(block0, blockSize, acceptedEntryCount, protectiveEntryFound);
}

}  // namespace

BlockZeroRoad findBlockZeroRoad(const unsigned char* block0, int blockSize, ProtectiveMBRTable protectiveTable) {
  // Counted first, so that a GPT disk's protective MBR costs no table that would be thrown away.
  Kind kind = kindOf(block0, summarizeMBRSector(block0));
  bool tableKept = kind == Kind::MBR || kind == Kind::HybridMBR ||
                   (kind == Kind::GPT && protectiveTable == ProtectiveMBRTable::Parsed);
  return BlockZeroRoad{kind, tableKept ? mbrTableOf(block0, blockSize) : tavo::P<CMBRPartitionTable>()};
}

}  // namespace quarn
