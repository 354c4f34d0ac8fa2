// The disk map in the terminal: a bar of cells to scale, with a legend of the partitions below it.
#pragma once

#include "map_layout.h"
#include "terminal_style.h"

#include <ostream>

namespace quarn_inspect {

// The bar on one line as wide as the style's, its scale, then the legend: a key per partition drawn on its own, and
// by number the partitions that only merged cells hold or that have no blocks.
void writeMapText(std::ostream& out, const MapInput& input, const TerminalStyle& style);

}  // namespace quarn_inspect
