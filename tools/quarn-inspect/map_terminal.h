// The disk map in the terminal: a bar of cells to scale, with a legend of the partitions below it.
#pragma once

#include "map_layout.h"
#include "terminal_style.h"

#include <ostream>

namespace quarn_inspect {

// The bar on one line as wide as the style's, its scale, then the legend, each line folded to that width: a key per
// partition drawn on its own, and by number the partitions that only merged cells hold, that run past the disk's
// end, that have no blocks, that lie hidden under others or wholly past the end. Below 20 cells, a line that says
// the terminal is too narrow in place of all that.
void writeMapText(std::ostream& out, const MapInput& input, const TerminalStyle& style);

}  // namespace quarn_inspect
