// The examinations the layout check runs, one per structure of the disk, each adding what it finds.
#pragma once

#include "check/finding_list.h"
#include "check/numbered_range.h"

#include <quarn/tables.h>

#include <vector>

namespace quarn {
namespace check {

// The MBR of block 0 as the parser accepted it, beside the sector's bytes, which tell each entry's slot.
struct ParsedMBR {
  const CMBRPartitionTable& table;
  const unsigned char* sector;
};

// The four slots of an MBR that holds the table itself, as Linux reads them: status bytes, typeless entries with a
// size, more than one extended partition.
void examineMBRSlots(const ParsedMBR& mbr, FindingList& findings);
// The accepted MBR entries: beyond the disk, over the MBR, overlapping each other.
void examineMBREntries(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings);
// The protective entry of an MBR whose only accepted entry it is: it should cover the disk from block 1.
void examineProtectiveEntry(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings);
// The extended boot record chain of each extended partition among the MBR's entries, logical partitions numbered
// from 5 on through all chains.
void examineExtendedChains(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings);
// A valid GPT header in block 1 behind an MBR that has no protective entry the parser accepts, or behind no MBR at
// all, which the raw reader never loads; the system's view loads it where block 0 is protective for Linux.
void examineHiddenGPT(const CheckedDisk& disk, bool mbrFound, const unsigned char* block0, FindingList& findings);
// Both GPT headers and arrays and the partitions of the one the loading uses; gives those partitions.
std::vector<NumberedRange> examineGPT(const CheckedDisk& disk, FindingList& findings);
// The MBR entries of a hybrid MBR against the GPT partitions at the same place.
void examineHybridEntries(const ParsedMBR& mbr, const std::vector<NumberedRange>& gptPartitions,
                          FindingList& findings);

// Filters of MBR entry types for mbrEntryRanges, beside disk_layout::mbr::isExtendedType.
bool isNotProtectiveType(unsigned char type);
bool isAnyType(unsigned char type);

// The blocks of the accepted MBR entries whose type keepsType takes, numbered by their slots from 1.
std::vector<NumberedRange> mbrEntryRanges(const ParsedMBR& mbr, bool (*keepsType)(unsigned char type));

}  // namespace check
}  // namespace quarn
