// The disk map in the terminal: a bar of cells to scale, with a legend of the partitions below it.
#pragma once

#include "map_layout.h"

#include <cstdint>
#include <ostream>

namespace quarn_inspect {

struct TerminalStyle {
  // Cells per line.
  std::uint64_t width;
  bool colour;
};

// The width of the terminal on standard output, or 80 when it is none; colour on a terminal unless NO_COLOR is set.
TerminalStyle terminalStyleOfStandardOutput();

// The bar, wrapped onto further lines when its areas at one cell each need more than a line, then the legend.
void writeMapText(std::ostream& out, const MapInput& input, const TerminalStyle& style);

}  // namespace quarn_inspect
