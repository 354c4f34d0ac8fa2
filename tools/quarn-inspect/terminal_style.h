// What the terminal on standard output can show: its width and whether it takes colour.
#pragma once

#include <cstdint>

namespace quarn_inspect {

struct TerminalStyle {
  // Cells per line.
  std::uint64_t width;
  bool colour;
  // Whether standard output is a terminal (or a console) at all, rather than a pipe or a file.
  bool terminal = false;
};

// The width of the terminal on standard output, or 80 when it is none; colour on a terminal unless NO_COLOR is set.
TerminalStyle terminalStyleOfStandardOutput();

}  // namespace quarn_inspect
