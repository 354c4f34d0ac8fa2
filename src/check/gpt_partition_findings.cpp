// examineGPTPartitions: each used GPT entry against the usable range and the disk, and the entries against each
// other.
#include "check/gpt_partition_findings.h"

namespace quarn {
namespace check {
namespace {

tavo::String entryText(const NumberedRange& span) {
  return tavo::String("GPT entry ") + decimal(span.number).c_str() + " (" + describe(span.blocks).c_str() + ")";
}

}  // namespace

// Reversed entries are reported without a block range, while the other findings carry the start
// and count of the entry they name.
void examineGPTPartitions(const CheckedDisk& disk, const CGPTHeader& header, const EntryRanges& array,
                          FindingList& findings) {
  for (const NumberedRange& span : array.reversed) {
    findings.add(FindingCode::GPTPartitionReversed,
                 tavo::String("GPT entry ") + decimal(span.number).c_str() + " ends before it starts in block " +
                     decimal(span.blocks.first()).c_str() + "; the loading reads it as 0 blocks long.");
  }
  for (const NumberedRange& span : array.used) {
    // The last block is inclusive: on a disk of 1000 blocks an entry ending at 999 fits and one
    // ending at 1000 does not. An entry past the disk gets this finding alone, even if it also
    // leaves the usable range.
    if (span.blocks.last() >= disk.lengthBlocks) {
      findings.add(FindingCode::GPTPartitionBeyondDisk,
                   entryText(span) + " ends beyond the disk's " + decimal(disk.lengthBlocks).c_str() + " blocks.",
                   span.blocks.first(), span.blocks.count());
    } else if (span.blocks.first() < header.getFirstUsableLBA() || span.blocks.last() > header.getLastUsableLBA()) {
      // One end outside is enough: with usable blocks 34 to 2014, an entry at 30 to 100 is
      // reported for its start.
      findings.add(FindingCode::GPTPartitionOutsideUsable,
                   entryText(span) + " lies outside the usable range, blocks " +
                       decimal(header.getFirstUsableLBA()).c_str() + " to " +
                       decimal(header.getLastUsableLBA()).c_str() + ".",
                   span.blocks.first(), span.blocks.count());
    }
  }
  // The finding sits on the later-starting entry of each pair. Entries at 34 to 99, 50 to 60 and
  // 70 to 120 give two findings, both against the first.
  for (const auto& overlap : findOverlaps(array.used)) {
    findings.add(FindingCode::GPTPartitionsOverlap,
                 entryText(overlap.second) + " overlaps " + entryText(overlap.first) + ".",
                 overlap.second.blocks.first(), overlap.second.blocks.count());
  }
}

}  // namespace check
}  // namespace quarn
