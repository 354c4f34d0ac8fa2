// Block 0 before a GPT: the protective MBR over the disk, or a hybrid MBR's entries beside the protective one,
// each keeping the boot loader in bytes 0 to 439.
#include "formats/gpt_writing.h"

#include "check/numbered_range.h"
#include "formats/mbr_entry_fields.h"
#include "formats/stream_alignment.h"

#include <quarn/partitions.h>

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <tavo/errors.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quarn {
namespace gpt {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

namespace {

constexpr std::uint64_t kMaxEntryField = 0xFFFFFFFFull;

// Bytes 440 on: the disk signature, the entries and the boot signature, all cleared but the boot signature.
void clearTablePart(unsigned char* block0) {
  std::memset(block0 + mbr::kDiskSignatureOffset, 0, mbr::kSectorBytes - mbr::kDiskSignatureOffset);
  le::store16(block0 + mbr::kBootSignatureOffset, mbr::kBootSignature);
}

std::vector<tavo::P<CMBRPartition>> entriesOf(const CMBRPartitionTable& hybrid) {
  std::vector<tavo::P<CMBRPartition>> entries;
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> extents = hybrid.getDiskExtents();
  while (extents->next()) {
    tavo::P<CMBRPartition> partition = extents->current().cast<CMBRPartition>();
    // Partitions without blocks take no entry, as the MBR writer has it.
    if (partition && partition->getLength() != 0) {
      entries.push_back(partition);
    }
  }
  return entries;
}

tavo::String describeHybridEntry(const CMBRPartition& entry) {
  return tavo::String("The hybrid MBR entry of type ") + tavo::String::format("0x%02x", entry.getMBRType()) +
         " at block " + tavo::String::fromUInt64(entry.getStart());
}

// The slot (0 to 3) of each entry: its entry number's, else the first one left free.
std::vector<std::size_t> slotsOf(const std::vector<tavo::P<CMBRPartition>>& entries) {
  std::array<bool, mbr::kEntryCount> taken = {};
  std::vector<std::size_t> slots(entries.size(), mbr::kEntryCount);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    unsigned int number = entries[i]->getEntryNumber();
    if (number == 0) {
      continue;
    }
    if (number > mbr::kEntryCount || taken[number - 1]) {
      refuseWriting(describeHybridEntry(*entries[i]) + " has the slot number " + tavo::String::fromUInt64(number) +
                    ", outside 1 to 4 or taken by another entry.");
    }
    taken[number - 1] = true;
    slots[i] = number - 1;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (slots[i] == mbr::kEntryCount) {
      slots[i] = static_cast<std::size_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
      taken[slots[i]] = true;
    }
  }
  return slots;
}

void checkFitsEntry(const CMBRPartition& entry) {
  std::uint64_t start = entry.getStart();
  std::uint64_t length = entry.getLength();
  if (start > kMaxEntryField || length > kMaxEntryField || length - 1 > kMaxEntryField - start) {
    refuseWriting(describeHybridEntry(entry) + " of " + tavo::String::fromUInt64(length) +
                  " blocks does not fit the 32-bit fields of an MBR entry.");
  }
}

// A partition entry of a hybrid MBR describes a GPT partition exactly, as the layout check demands.
void checkDescribesGPTPartition(const CMBRPartition& entry, const std::vector<PlannedEntry>& gptEntries) {
  BlockRange blocks(entry.getStart(), entry.getLength());
  for (const PlannedEntry& partition : gptEntries) {
    if (partition.blocks.first() == blocks.first() && partition.blocks.count() == blocks.count()) {
      return;
    }
  }
  refuseWriting(describeHybridEntry(entry) + " (" + check::describe(blocks).c_str() +
                ") describes no GPT partition.");
}

}  // namespace

tavo::TBuffer<unsigned char> readBlockZero(tavo::IIOStream& disk, std::uint64_t blockSize) {
  disk.setPosition(0);
  return readAligned(disk, static_cast<std::size_t>(blockSize));
}

void makeProtectiveMBR(unsigned char* block0, std::uint64_t diskBlocks) {
  clearTablePart(block0);
  std::uint64_t length = std::min(diskBlocks - 1, kMaxEntryField);
  fillMBREntry(block0 + mbr::kEntriesOffset, 0x00, mbr::kProtectiveType, kPrimaryHeaderBlock, length, 0,
               CHSBeyondReach::AllOnes);
}

void judgeHybridMBR(const CMBRPartitionTable& hybrid, const std::vector<PlannedEntry>& gptEntries) {
  std::vector<tavo::P<CMBRPartition>> entries = entriesOf(hybrid);
  if (entries.size() > mbr::kEntryCount) {
    refuseWriting("The hybrid MBR has " + tavo::String::fromUInt64(entries.size()) + " entries, more than four.");
  }
  slotsOf(entries);
  bool protective = false;
  for (const tavo::P<CMBRPartition>& entry : entries) {
    checkFitsEntry(*entry);
    if (entry->getMBRType() != mbr::kProtectiveType) {
      checkDescribesGPTPartition(*entry, gptEntries);
    } else {
      // The readers find the GPT behind an MBR by a protective entry from the primary header's block.
      protective = protective || entry->getStart() == kPrimaryHeaderBlock;
    }
  }
  if (!protective) {
    refuseWriting("The hybrid MBR has no entry of type 0xee from block 1.");
  }
}

void makeHybridMBR(unsigned char* block0, const CMBRPartitionTable& hybrid) {
  clearTablePart(block0);
  le::store32(block0 + mbr::kDiskSignatureOffset, hybrid.getSignature());
  std::vector<tavo::P<CMBRPartition>> entries = entriesOf(hybrid);
  std::vector<std::size_t> slots = slotsOf(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CMBRPartition& entry = *entries[i];
    fillMBREntry(block0 + mbr::kEntriesOffset + mbr::kEntryBytes * slots[i],
                 entry.isBootPartition() ? mbr::kActiveStatus : 0x00, entry.getMBRType(), entry.getStart(),
                 entry.getLength(), 0, CHSBeyondReach::AllOnes);
  }
}

}  // namespace gpt
}  // namespace quarn
