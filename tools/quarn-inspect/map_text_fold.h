// The map's lines folded to a width in terminal cells, so that no legend line wraps where the terminal wraps it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quarn_inspect {

// text as lines of at most width cells (displayWidth's columns): broken after a run of spaces where one lies within the width, else between
// two characters; each further line starts with indent spaces (the first none). A width no wider than the indent
// still takes one character a line.
std::vector<std::string> foldedLines(const std::string& text, std::size_t width, std::size_t indent);

}  // namespace quarn_inspect
