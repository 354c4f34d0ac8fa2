// examineHybridEntries: each partition entry of a hybrid MBR must describe a GPT partition exactly.
#include "check/examinations.h"

namespace quarn {
namespace check {

void examineHybridEntries(const ParsedMBR& mbr, const std::vector<NumberedRange>& gptPartitions,
                          FindingList& findings) {
  // The protective entry is filtered out, as it stands for the GPT and not for one partition. With
  // no GPT partitions, each remaining entry is reported.
  for (const NumberedRange& entry : mbrEntryRanges(mbr, isNotProtectiveType)) {
    const NumberedRange* overlapping = nullptr;
    bool matched = false;
    for (const NumberedRange& partition : gptPartitions) {
      // An exact match settles the entry even after an overlap was noted: for an entry at 100 to
      // 199, GPT partitions at 50 to 149 and then 100 to 199 give no finding.
      if (partition.blocks.first() == entry.blocks.first() && partition.blocks.count() == entry.blocks.count()) {
        matched = true;
        break;
      }
      // Only the first overlap in list order is kept for the message, and the search goes on
      // because an exact match may follow.
      if (overlapping == nullptr && partition.blocks.overlaps(entry.blocks)) {
        overlapping = &partition;
      }
    }
    if (matched) {
      continue;
    }
    tavo::String what = tavo::String("The hybrid MBR entry ") + decimal(entry.number).c_str() + " (" +
                        describe(entry.blocks).c_str() + ")";
    findings.add(FindingCode::MBRHybridMismatch,
                 overlapping != nullptr
                     ? what + " disagrees with GPT entry " + decimal(overlapping->number).c_str() + " (" +
                           describe(overlapping->blocks).c_str() + ") at the same place."
                     : what + " describes no GPT partition.",
                 entry.blocks.first(), entry.blocks.count());
  }
}

}  // namespace check
}  // namespace quarn
