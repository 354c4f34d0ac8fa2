// The tool's aligned text tables and the numbers in their cells. A table's column widths come from a first walk
// over its rows and the rows from a second, so that no large table is held twice in memory as text.
#pragma once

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
};

std::string decimal(std::uint64_t value);

// The last block of an extent, inclusive as the field's partitioning tools print it; an empty extent has none.
std::string lastBlock(std::uint64_t start, std::uint64_t length);

// Bytes in binary units with one decimal ("17.0 KiB"); below 1 KiB the exact count.
std::string humanSize(std::uint64_t length, std::uint64_t blockSize);

// "N blocks of B bytes (size)", or "unknown" without a geometry.
std::string geometryText(const tavo::P<quarn::CDiskGeometry>& geometry);

// The width of a cell as a terminal shows it: UTF-8 continuation bytes take no column.
std::size_t columnsOf(const std::string& cell);

void writeRow(std::ostream& out, const std::vector<Column>& columns, const Row& row, const Widths& widths);

// The headings, then each row that forEachRow hands to its visitor; forEachRow is walked twice, once for the
// column widths and once for the rows, so that no table stands in memory as text.
template <class ForEachRow>
void writeAlignedTable(std::ostream& out, const std::vector<Column>& columns, ForEachRow forEachRow) {
  Row headings;
  Widths widths;
  for (const Column& column : columns) {
    headings.push_back(column.heading);
    widths.push_back(headings.back().size());
  }
  forEachRow([&widths](const Row& row) {
    for (std::size_t column = 0; column < widths.size(); ++column) {
      widths[column] = std::max(widths[column], columnsOf(row[column]));
    }
  });
  writeRow(out, columns, headings, widths);
  forEachRow([&](const Row& row) { writeRow(out, columns, row, widths); });
}

}  // namespace quarn_inspect
