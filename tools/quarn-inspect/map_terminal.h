// The disk map in the terminal: a bar of cells to scale, with a legend of the partitions below it.
#pragma once

#include "map_layout.h"
#include "terminal_style.h"

#include <ostream>

namespace quarn_inspect {

// The bar, wrapped onto further lines when its areas at one cell each need more than a line, then the legend.
void writeMapText(std::ostream& out, const MapInput& input, const TerminalStyle& style);

}  // namespace quarn_inspect
