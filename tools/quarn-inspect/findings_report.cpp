// Writes the layout check's findings, with their messages made safe for a terminal in the text form.
#include "findings_report.h"

#include "findings_json.h"
#include "terminal_text.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quarn_inspect {

using namespace quarn::documents;
namespace {

// The blocks of a finding, inclusive; the last is carried as far as 64 bits go, so a hostile length cannot wrap.
std::string blocksText(std::uint64_t start, std::uint64_t length) {
  if (length == 0) {
    return std::string();
  }
  std::uint64_t last = length - 1 > UINT64_MAX - start ? UINT64_MAX : start + (length - 1);
  char text[64];
  std::snprintf(text, sizeof text, " (blocks %" PRIu64 " to %" PRIu64 ")", start, last);
  return text;
}

}  // namespace

void writeFindingsText(std::ostream& out, const char* prefix, const quarn::LayoutFindings& findings) {
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    const quarn::CLayoutFinding& finding = *findings[i];
    out << prefix << severityName(finding.getSeverity()) << ": "
        << escapedForTerminal(finding.getCode().toUTF8()) << ": " << escapedForTerminal(finding.getMessage().toUTF8())
        << blocksText(finding.getStart(), finding.getLength()) << '\n';
  }
}

}  // namespace quarn_inspect
