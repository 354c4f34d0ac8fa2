// Which copy of a GPT a repair rebuilds the other from, by the layout check's findings.
#pragma once

#include <quarn/layout_check.h>
#include <quarn/layout_writers.h>

#include <optional>

namespace quarn_write {

// The backup where the primary header or entry array is damaged (gpt-primary-header-invalid,
// gpt-primary-array-crc), the primary where the backup's is (gpt-backup-header-invalid, gpt-backup-array-crc);
// none when neither is. Throws Refusal when both are damaged.
std::optional<quarn::GPTCopy> repairSourceOf(const quarn::LayoutFindings& findings);

}  // namespace quarn_write
