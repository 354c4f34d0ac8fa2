// The layout check's findings as the tool shows them to people: one line each.
#pragma once

#include <quarn/layout_check.h>

#include <ostream>
#include <string>

namespace quarn_inspect {

// Each finding on a line of its own after prefix: "error: gpt-header-crc: <message> (blocks 1 to 1)"; the blocks
// are left out for a finding that concerns none.
void writeFindingsText(std::ostream& out, const char* prefix, const quarn::LayoutFindings& findings);

}  // namespace quarn_inspect
