// The MBR examinations: its slots as Linux reads them, entries beyond the disk, over the MBR or overlapping, the
// protective entry's cover, a GPT the MBR hides.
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

tavo::String entryText(const NumberedRange& span) {
  return tavo::String("MBR entry ") + decimal(span.number).c_str() + " (" + describe(span.blocks).c_str() + ")";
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

bool isNotProtectiveType(unsigned char type) {
  return type != mbr::kProtectiveType;
}
bool isAnyType(unsigned char /*type*/) {
  return true;
}

std::vector<NumberedRange> mbrEntryRanges(const ParsedMBR& mbr, bool (*keepsType)(unsigned char type)) {
  std::vector<NumberedRange> ranges;
  std::size_t nextSlot = 0;
  for (const tavo::P<CMBRPartition>& partition : mbrPartitions(mbr.table)) {
    std::size_t slot = slotOf(mbr.sector, nextSlot, *partition);
    nextSlot = slot + 1;
    if (keepsType(partition->getMBRType())) {
      ranges.push_back(NumberedRange{BlockRange(partition->getStart(), partition->getLength()), slot + 1});
    }
  }
  return ranges;
}

// Linux reads no table from a block 0 with any other status byte, even in an empty slot, and it lists a slot of
// type 0 with a size as a partition, which the parser skips as empty, and so one with an all-zero CHS address,
// which the parser passes over; it walks every extended partition, where sfdisk walks the first one only. A
// protective entry without its CHS addresses is examineHiddenGPT's concern.
void examineMBRSlots(const ParsedMBR& mbr, FindingList& findings) {
  for (std::size_t slot = 0; slot < mbr::kEntryCount; ++slot) {
    const unsigned char* entry = mbr::entryAt(mbr.sector, slot);
    unsigned char status = entry[mbr::kEntryStatus];
    if (status != 0 && status != mbr::kActiveStatus) {
      findings.add(FindingCode::MBREntryStatus,
                   tavo::String("MBR entry ") + decimal(slot + 1).c_str() + " has the status byte " +
                       tavo::String::format("0x%02x", status) +
                       ", neither 0x00 nor 0x80: Linux reads no partition table from this disk.",
                   0, 1);
    }
    std::uint32_t sectorCount = le::load32(entry + mbr::kEntrySectorCount);
    if (entry[mbr::kEntryType] == 0 && sectorCount != 0) {
      NumberedRange span{BlockRange(le::load32(entry + mbr::kEntryFirstLBA), sectorCount), slot + 1};
      findings.add(FindingCode::MBREntryTypeZero,
                   entryText(span) + " has type 0 but a size: the readers skip it as empty, Linux and sfdisk list "
                                     "it as partition " + decimal(slot + 1).c_str() + ".",
                   span.blocks.first(), span.blocks.count());
    }
    unsigned char type = entry[mbr::kEntryType];
    if (type != 0 && type != mbr::kProtectiveType && sectorCount != 0 && !mbr::isEntryAccepted(entry)) {
      NumberedRange span{BlockRange(le::load32(entry + mbr::kEntryFirstLBA), sectorCount), slot + 1};
      findings.add(FindingCode::MBREntryCHSZero,
                   entryText(span) + " has type " + tavo::String::format("0x%02x", type) +
                       " and a size but an all-zero CHS address: the raw reader passes it over, Linux, sfdisk and "
                       "the system's view list it as partition " + decimal(slot + 1).c_str() + ".",
                   span.blocks.first(), span.blocks.count());
    }
  }
  std::vector<NumberedRange> extended = mbrEntryRanges(mbr, mbr::isExtendedType);
  for (std::size_t i = 1; i < extended.size(); ++i) {
    findings.add(FindingCode::MBRExtendedSeveral,
                 entryText(extended[i]) + " is a further extended partition beside " + entryText(extended[0]) +
                     ": Linux walks the chain of each, sfdisk only the first one's.",
                 extended[i].blocks.first(), extended[i].blocks.count());
  }
}

// The protective entry is left out of the checks of single entries: it may claim the whole 32-bit range on a
// smaller disk, and where it starts is examineProtectiveEntry's concern.
void examineMBREntries(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings) {
  for (const NumberedRange& span : mbrEntryRanges(mbr, isNotProtectiveType)) {
    if (span.blocks.last() >= disk.lengthBlocks) {
      findings.add(FindingCode::MBREntryBeyondDisk,
                   entryText(span) + " ends beyond the disk's " + decimal(disk.lengthBlocks).c_str() + " blocks.",
                   span.blocks.first(), span.blocks.count());
    }
    if (span.blocks.first() == 0) {
      findings.add(FindingCode::MBREntryOverMBR, entryText(span) + " starts in block 0, over the MBR itself.",
                   span.blocks.first(), span.blocks.count());
    }
  }
  for (const auto& overlap : findOverlaps(mbrEntryRanges(mbr, isAnyType))) {
    findings.add(FindingCode::MBREntriesOverlap,
                 entryText(overlap.second) + " overlaps " + entryText(overlap.first) + ".",
                 overlap.second.blocks.first(), overlap.second.blocks.count());
  }
}

void examineProtectiveEntry(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings) {
  std::vector<NumberedRange> ranges = mbrEntryRanges(mbr, isAnyType);
  if (ranges.size() != 1 || disk.lengthBlocks < 2) {
    return;
  }
  const NumberedRange& protective = ranges.front();
  std::uint64_t wantedLast = std::min(disk.lengthBlocks - 1, kMaxMBRSectorCount);
  if (protective.blocks.first() != kGPTHeaderBlock || protective.blocks.last() < wantedLast) {
    findings.add(FindingCode::MBRProtectiveNotCovering,
                 tavo::String("The protective MBR entry covers ") + describe(protective.blocks).c_str() +
                     ", not blocks 1 to " + decimal(wantedLast).c_str() + " of the disk.",
                 protective.blocks.first(), protective.blocks.count());
  }
}

void examineHiddenGPT(const CheckedDisk& disk, bool mbrFound, const unsigned char* block0, FindingList& findings) {
  if (!disk.hasBlock(kGPTHeaderBlock)) {
    return;
  }
  disk.stream.setPosition(kGPTHeaderBlock * disk.blockSize);
  CGPTHeader header;
  header.load(disk.stream);
  if (!header.isOK()) {
    return;
  }
  if (mbr::isProtectiveForLinux(block0)) {
    findings.add(FindingCode::MBRProtectiveIncomplete,
                 "Block 1 holds a valid GPT header behind a protective MBR entry at block 1 without a length or "
                 "its CHS addresses: Linux and the system's view read the GPT, the raw reader the MBR only.",
                 kGPTHeaderBlock, 1);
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
