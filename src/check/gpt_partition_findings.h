// The partitions of the GPT entry array the loading reads: within the usable range and the disk, apart.
#pragma once

#include "check/finding_list.h"
#include "check/gpt_entry_ranges.h"

#include <quarn/gpt.h>

namespace quarn {
namespace check {

void examineGPTPartitions(const CheckedDisk& disk, const CGPTHeader& header, const EntryRanges& array,
                          FindingList& findings);

}  // namespace check
}  // namespace quarn
