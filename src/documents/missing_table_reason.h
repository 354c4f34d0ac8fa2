// Why the system's layout of a disk lacks a table that the raw reader reads from the same blocks.
#pragma once

#include <quarn/layout_check.h>
#include <quarn/readers.h>

#include <string>
#include <vector>

namespace quarn::documents {

// One line for each table, MBR then GPT, that raw has and system lacks, saying why as the layout check's findings
// of the disk tell it; none when the system shows every table the raw reader reads.
std::vector<std::string> missingTableReasons(quarn::IPartitionTableReader& system, quarn::IPartitionTableReader& raw,
                                             const quarn::LayoutFindings& findings);

}  // namespace quarn::documents
