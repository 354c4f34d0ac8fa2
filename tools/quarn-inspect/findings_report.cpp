// Writes the layout check's findings, with their messages made safe for a terminal in the text form.
#include "findings_report.h"

#include "findings_text.h"
#include "terminal_text.h"

namespace quarn_inspect {

void writeFindingsText(std::ostream& out, const char* prefix, const quarn::LayoutFindings& findings) {
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    out << prefix << escapedForTerminal(quarn::documents::findingLine(*findings[i])) << '\n';
  }
}

}  // namespace quarn_inspect
