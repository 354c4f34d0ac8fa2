// What --dry-run prints: the layout as quarn-inspect would show it after the write, and the check's findings.
#pragma once

#include <quarn/extents.h>
#include <quarn/layout_check.h>

#include <tavo/streams.h>

#include <ostream>
#include <string>

namespace quarn_write {

// image: the target as it would be after the write. The raw reader's table of it, then each finding on a line,
// or a line that says the check finds nothing.
void writeDryRunReport(std::ostream& out, const std::string& path, tavo::IInStream& image,
                       const quarn::CDiskGeometry& geometry, const quarn::LayoutFindings& findings);

}  // namespace quarn_write
