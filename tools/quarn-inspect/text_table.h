// The tool's aligned text tables and the numbers in their cells. A table's column widths come from a first walk
// over its rows and the rows from a second, so that no large table is held twice in memory as text; on a terminal
// the widths are fitted to its line.
#pragma once

#include "terminal_text.h"

#include <quarn/extents.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quarn_inspect {

using Row = std::vector<std::string>;
using Widths = std::vector<std::size_t>;

struct Column {
  const char* heading;
  bool rightAligned;
  // The fewest columns a cell is cut to where the table is too wide for its line; 0 for a column never cut
  // (numbers, GUIDs, the kind).
  std::size_t narrowest = 0;
};

// Text of a person's or the system's choosing (names, labels, paths) is cut to no fewer than 8 columns.
constexpr std::size_t kNarrowestText = 8;

// How a table is fitted to a line: the steps taken in order until its lines fit, where width is not 0.
struct TableFit {
  std::size_t width = 0;
  // Columns whose every cell is empty are left out first.
  bool dropEmptyColumns = false;
  // Columns left out, in this order, before any cell is cut.
  std::vector<std::size_t> droppedFirst;
  // Columns left out, in this order, when cells cut to their narrowest still do not fit.
  std::vector<std::size_t> droppedLast;
};

std::string decimal(std::uint64_t value);

// The last block of an extent, inclusive as the field's partitioning tools print it; an empty extent has none.
std::string lastBlock(std::uint64_t start, std::uint64_t length);

// Bytes in binary units with one decimal ("17.0 KiB"); below 1 KiB the exact count.
std::string humanSize(std::uint64_t length, std::uint64_t blockSize);

// "N blocks of B bytes (size)", or "unknown" without a geometry.
std::string geometryText(const tavo::P<quarn::CDiskGeometry>& geometry);

// The columns shown and their widths, a width of 0 for a column left out: the widest cell of each (by display
// width) and then what fit asks.
Widths fittedWidths(const std::vector<Column>& columns, const Widths& widest, const std::vector<bool>& filled,
                    const TableFit& fit);

// A row of the columns whose width is not 0, each cell cut to its width.
void writeRow(std::ostream& out, const std::vector<Column>& columns, const Row& row, const Widths& widths);

// The headings, then each row that forEachRow hands to its visitor; forEachRow is walked twice, once for the
// column widths and once for the rows, so that no table stands in memory as text.
template <class ForEachRow>
void writeAlignedTable(std::ostream& out, const std::vector<Column>& columns, ForEachRow forEachRow,
                       const TableFit& fit = TableFit()) {
  Row headings;
  Widths widest;
  for (const Column& column : columns) {
    headings.push_back(column.heading);
    widest.push_back(headings.back().size());
  }
  std::vector<bool> filled(columns.size(), false);
  forEachRow([&widest, &filled](const Row& row) {
    for (std::size_t column = 0; column < widest.size(); ++column) {
      widest[column] = std::max(widest[column], displayWidth(row[column]));
      filled[column] = filled[column] || !row[column].empty();
    }
  });
  Widths widths = fittedWidths(columns, widest, filled, fit);
  writeRow(out, columns, headings, widths);
  forEachRow([&](const Row& row) { writeRow(out, columns, row, widths); });
}

}  // namespace quarn_inspect
