// The MBR examinations: entries beyond the disk or overlapping, the protective entry's cover, a GPT the MBR hides.
#include "check/examinations.h"

#include <quarn/gpt.h>
#include <quarn/partitions.h>

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <tavo/buffer.h>

#include <algorithm>
#include <cstdint>

namespace quarn {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

namespace check {
namespace {

constexpr std::uint64_t kGPTHeaderBlock = 1;
// The largest count a 32-bit sector count field holds: a protective entry of that size covers any larger disk.
constexpr std::uint64_t kMaxMBRSectorCount = 0xFFFFFFFFu;

tavo::String entryText(const BlockSpan& span) {
  return tavo::String("MBR entry ") + decimal(span.number).c_str() + " (" + span.describe().c_str() + ")";
}

std::vector<tavo::P<CMBRPartition>> mbrPartitions(const CMBRPartitionTable& table) {
  std::vector<tavo::P<CMBRPartition>> partitions;
  tavo::TArray<tavo::P<CDiskExtent>>& extents = table.getDiskExtentArray();
  for (std::size_t i = 0; i < extents.getCount(); ++i) {
    tavo::P<CMBRPartition> partition = extents[i].cast<CMBRPartition>();
    if (partition) {
      partitions.push_back(partition);
    }
  }
  return partitions;
}

// The parser keeps slot order, so an accepted entry lies in the first slot from `from` on with its fields.
std::size_t slotOf(const unsigned char* sector, std::size_t from, const CMBRPartition& partition) {
  for (std::size_t slot = from; slot < mbr::kEntryCount; ++slot) {
    const unsigned char* entry = mbr::entryAt(sector, slot);
    if (entry[mbr::kEntryType] == partition.getMBRType() &&
        le::load32(entry + mbr::kEntryFirstLBA) == partition.getStart() &&
        le::load32(entry + mbr::kEntrySectorCount) == partition.getLength()) {
      return slot;
    }
  }
  return from;
}

}  // namespace

std::vector<BlockSpan> mbrEntrySpans(const ParsedMBR& mbr, bool withProtective) {
  std::vector<BlockSpan> spans;
  std::size_t nextSlot = 0;
  for (const tavo::P<CMBRPartition>& partition : mbrPartitions(mbr.table)) {
    std::size_t slot = slotOf(mbr.sector, nextSlot, *partition);
    nextSlot = slot + 1;
    if (withProtective || partition->getMBRType() != mbr::kProtectiveType) {
      spans.push_back(spanOf(partition->getStart(), partition->getLength(), slot + 1));
    }
  }
  return spans;
}

// A protective entry may claim the whole 32-bit range on a smaller disk, so only the other entries must end on it.
void examineMBREntries(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings) {
  for (const BlockSpan& span : mbrEntrySpans(mbr, false)) {
    if (span.last >= disk.lengthBlocks) {
      findings.add(FindingCode::MBREntryBeyondDisk,
                     entryText(span) + " ends beyond the disk's " + decimal(disk.lengthBlocks).c_str() + " blocks.",
                     span.first, span.getLength());
    }
  }
  for (const auto& overlap : findOverlaps(mbrEntrySpans(mbr, true))) {
    findings.add(FindingCode::MBREntriesOverlap, entryText(overlap.second) + " overlaps " + entryText(overlap.first) + ".",
                   overlap.second.first, overlap.second.getLength());
  }
}

void examineProtectiveEntry(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings) {
  std::vector<BlockSpan> spans = mbrEntrySpans(mbr, true);
  if (spans.size() != 1 || disk.lengthBlocks < 2) {
    return;
  }
  const BlockSpan& protective = spans.front();
  std::uint64_t wantedLast = std::min(disk.lengthBlocks - 1, kMaxMBRSectorCount);
  if (protective.first != kGPTHeaderBlock || protective.last < wantedLast) {
    findings.add(FindingCode::MBRProtectiveNotCovering,
                     tavo::String("The protective MBR entry covers ") + protective.describe().c_str() +
                         ", not blocks 1 to " + decimal(wantedLast).c_str() + " of the disk.",
                     protective.first, protective.getLength());
  }
}

void examineHiddenGPT(const CheckedDisk& disk, bool mbrFound, FindingList& findings) {
  if (!disk.hasBlock(kGPTHeaderBlock)) {
    return;
  }
  disk.stream.setPosition(kGPTHeaderBlock * disk.blockSize);
  CGPTHeader header;
  header.load(disk.stream);
  if (!header.isOK()) {
    return;
  }
  findings.add(FindingCode::MBRHidesGPT,
                   mbrFound ? "Block 1 holds a valid GPT header, but the MBR has no protective entry: the readers "
                              "read the MBR only."
                            : "Block 1 holds a valid GPT header, but block 0 lacks the boot signature: the readers "
                              "find no table.",
                   kGPTHeaderBlock, 1);
}

}  // namespace check
}  // namespace quarn
