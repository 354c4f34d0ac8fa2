// examineGPTPartitions: each used GPT entry against the usable range and the disk, and the entries against each
// other.
#include "check/gpt_partition_findings.h"

namespace quarn {
namespace check {
namespace {

tavo::String entryText(const BlockSpan& span) {
  return tavo::String("GPT entry ") + decimal(span.number).c_str() + " (" + span.describe().c_str() + ")";
}

}  // namespace

void examineGPTPartitions(const CheckedDisk& disk, const CGPTHeader& header, const EntrySpans& array,
                          FindingList& findings) {
  for (const BlockSpan& span : array.reversed) {
    findings.add(FindingCode::GPTPartitionReversed,
                 tavo::String("GPT entry ") + decimal(span.number).c_str() + " ends before it starts in block " +
                     decimal(span.first).c_str() + "; the loading reads it as 0 blocks long.");
  }
  for (const BlockSpan& span : array.used) {
    if (span.last >= disk.lengthBlocks) {
      findings.add(FindingCode::GPTPartitionBeyondDisk,
                   entryText(span) + " ends beyond the disk's " + decimal(disk.lengthBlocks).c_str() + " blocks.",
                   span.first, span.getLength());
    } else if (span.first < header.getFirstUsableLBA() || span.last > header.getLastUsableLBA()) {
      findings.add(FindingCode::GPTPartitionOutsideUsable,
                   entryText(span) + " lies outside the usable range, blocks " +
                       decimal(header.getFirstUsableLBA()).c_str() + " to " +
                       decimal(header.getLastUsableLBA()).c_str() + ".",
                   span.first, span.getLength());
    }
  }
  for (const auto& overlap : findOverlaps(array.used)) {
    findings.add(FindingCode::GPTPartitionsOverlap,
                 entryText(overlap.second) + " overlaps " + entryText(overlap.first) + ".", overlap.second.first,
                 overlap.second.getLength());
  }
}

}  // namespace check
}  // namespace quarn
