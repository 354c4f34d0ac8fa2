// The layout check's findings as lines of text, as the tools print them and the C interface hands them out.
#pragma once

#include <quarn/layout_check.h>

#include <string>

namespace quarn::documents {

// "severity: code: message", with " (blocks first to last)" where the finding names blocks; no line end.
std::string findingLine(const quarn::CLayoutFinding& finding);

}  // namespace quarn::documents
