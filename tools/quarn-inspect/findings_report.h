// The layout check's findings as the tool shows them: one line each for people, an array for the JSON document.
#pragma once

#include <quarn/layout_check.h>

#include <ostream>
#include <string>

namespace quarn_inspect {

// Each finding on a line of its own after prefix: "error: gpt-header-crc: <message> (blocks 1 to 1)"; the blocks
// are left out for a finding that concerns none.
void writeFindingsText(std::ostream& out, const char* prefix, const quarn::LayoutFindings& findings);

// [{"severity", "code", "message", "start", "length"}, ...] on one line.
void writeFindingsJson(std::ostream& out, const quarn::LayoutFindings& findings);

// {"path", "findings", "schema_version"}, the document of --check --json.
void writeFindingsDocument(std::ostream& out, const std::string& path, const quarn::LayoutFindings& findings);

bool hasErrorFinding(const quarn::LayoutFindings& findings);

}  // namespace quarn_inspect
