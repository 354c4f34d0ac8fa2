// examineHybridEntries: each partition entry of a hybrid MBR must describe a GPT partition exactly.
#include "check/examinations.h"

namespace quarn {
namespace check {

// Compares block ranges only, not partition types. With an empty GPT list, every entry that is not
// protective is reported as describing no partition.
void examineHybridEntries(const ParsedMBR& mbr, const std::vector<BlockSpan>& gptPartitions,
                          FindingList& findings) {
  for (const BlockSpan& entry : mbrEntrySpans(mbr, isNotProtectiveType)) {
    const BlockSpan* overlapping = nullptr;
    bool matched = false;
    for (const BlockSpan& partition : gptPartitions) {
      if (partition.first == entry.first && partition.last == entry.last) {
        matched = true;
        break;
      }
      // Only the first overlap is kept, for the message, and the search goes on because a later
      // partition may still match exactly. For an MBR entry 2048 to 4095, a GPT partition 2048 to
      // 8191 is remembered here, but a following one of 2048 to 4095 sets matched and no finding
      // is added.
      if (overlapping == nullptr && partition.overlaps(entry)) {
        overlapping = &partition;
      }
    }
    if (matched) {
      continue;
    }
    tavo::String what = tavo::String("The hybrid MBR entry ") + decimal(entry.number).c_str() + " (" +
                        entry.describe().c_str() + ")";
    findings.add(FindingCode::MBRHybridMismatch,
                 overlapping != nullptr
                     ? what + " disagrees with GPT entry " + decimal(overlapping->number).c_str() + " (" +
                           overlapping->describe().c_str() + ") at the same place."
                     : what + " describes no GPT partition.",
                 entry.first, entry.getLength());
  }
}

}  // namespace check
}  // namespace quarn
