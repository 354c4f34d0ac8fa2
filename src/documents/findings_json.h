// The layout check's findings in the JSON documents.
#pragma once

#include <quarn/layout_check.h>

#include <ostream>
#include <string>

namespace quarn::documents {

// "error" or "warning".
const char* severityName(quarn::CLayoutFinding::Severity severity);

// [{"severity", "code", "message", "start", "length"}, ...] on one line.
void writeFindingsJson(std::ostream& out, const quarn::LayoutFindings& findings);

// {"path", "findings", "schema_version"}, the document of the check alone.
void writeFindingsDocument(std::ostream& out, const std::string& path, const quarn::LayoutFindings& findings);

bool hasErrorFinding(const quarn::LayoutFindings& findings);

}  // namespace quarn::documents
