// Aligned text tables, and the decimal and binary-unit numbers in their cells.
#include "text_table.h"

#include <cstdio>
#include <algorithm>
#include <string>

namespace quarn_inspect {
namespace {

// The sum as decimal text, carried past 2^64, so that no end a hostile table gives wraps around.
std::string decimalSum(std::uint64_t first, std::uint64_t second) {
  std::uint64_t low = first + second;
  if (low >= first) {
    return decimal(low);
  }
  // 2^64 + low: add the digits of 2^64 to those of low, right to left.
  std::string digits = "18446744073709551616";
  std::string lowDigits = decimal(low);
  int carry = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    std::size_t position = digits.size() - 1 - i;
    int digit = digits[position] - '0' + carry + (i < lowDigits.size() ? lowDigits[lowDigits.size() - 1 - i] - '0' : 0);
    digits[position] = static_cast<char>('0' + digit % 10);
    carry = digit / 10;
  }
  return carry != 0 ? "1" + digits : digits;
}

}  // namespace

std::string decimal(std::uint64_t value) {
  return std::to_string(value);
}

std::string lastBlock(std::uint64_t start, std::uint64_t length) {
  return length == 0 ? "-" : decimalSum(start, length - 1);
}

// The product is taken in floating point so that a hostile length cannot wrap it.
std::string humanSize(std::uint64_t length, std::uint64_t blockSize) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
  long double bytes = static_cast<long double>(length) * static_cast<long double>(blockSize);
  if (bytes < 1024) {
    return decimal(length * blockSize) + " B";
  }
  std::size_t unit = 0;
  bytes /= 1024;
  while (bytes >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    bytes /= 1024;
    ++unit;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.1Lf %s", bytes, kUnits[unit]);
  return text;
}

std::string geometryText(const tavo::P<quarn::CDiskGeometry>& geometry) {
  if (!geometry) {
    return "unknown";
  }
  return decimal(geometry->getLength()) + " blocks of " + decimal(geometry->getBlockSize()) + " bytes (" +
         humanSize(geometry->getLength(), geometry->getBlockSize()) + ")";
}

namespace {

constexpr std::size_t kColumnGap = 2;

std::size_t lineWidth(const Widths& widths) {
  std::size_t total = 0;
  std::size_t shown = 0;
  for (std::size_t width : widths) {
    total += width;
    shown += width != 0 ? 1 : 0;
  }
  return total + (shown > 1 ? kColumnGap * (shown - 1) : 0);
}

// The column of the widest cell that may still be cut by one column, or npos.
std::size_t widestCuttable(const std::vector<Column>& columns, const Widths& widths) {
  std::size_t widest = std::string::npos;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    std::size_t narrowest = std::max(columns[column].narrowest, std::string(columns[column].heading).size());
    bool cuttable = columns[column].narrowest != 0 && widths[column] > narrowest;
    if (cuttable && (widest == std::string::npos || widths[column] > widths[widest])) {
      widest = column;
    }
  }
  return widest;
}

// The widest cells are cut first, one column at a time, so that the columns cut end up alike.
void cutCells(const std::vector<Column>& columns, Widths& widths, std::size_t width) {
  while (lineWidth(widths) > width) {
    std::size_t column = widestCuttable(columns, widths);
    if (column == std::string::npos) {
      return;
    }
    --widths[column];
  }
}

}  // namespace

Widths fittedWidths(const std::vector<Column>& columns, const Widths& widest, const std::vector<bool>& filled,
                    const TableFit& fit) {
  Widths widths = widest;
  if (fit.width == 0 || lineWidth(widths) <= fit.width) {
    return widths;
  }
  for (std::size_t column = 0; column < columns.size() && fit.dropEmptyColumns; ++column) {
    widths[column] = filled[column] ? widths[column] : 0;
  }
  for (std::size_t i = 0; i < fit.droppedFirst.size() && lineWidth(widths) > fit.width; ++i) {
    widths[fit.droppedFirst[i]] = 0;
  }
  Widths uncut = widths;
  cutCells(columns, widths, fit.width);
  // A column left out gives its room back to the cells cut before.
  for (std::size_t i = 0; i < fit.droppedLast.size() && lineWidth(widths) > fit.width; ++i) {
    uncut[fit.droppedLast[i]] = 0;
    widths = uncut;
    cutCells(columns, widths, fit.width);
  }
  return widths;
}

void writeRow(std::ostream& out, const std::vector<Column>& columns, const Row& row, const Widths& widths) {
  std::string line;
  line.reserve(lineWidth(widths));
  bool first = true;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    if (widths[column] == 0) {
      continue;
    }
    std::string cell = cutToWidth(row[column], widths[column]);
    std::size_t padding = widths[column] - displayWidth(cell);
    line.append(first ? 0 : kColumnGap, ' ');
    line.append(columns[column].rightAligned ? padding : 0, ' ');
    line += cell;
    line.append(columns[column].rightAligned ? 0 : padding, ' ');
    first = false;
  }
  line.erase(line.find_last_not_of(' ') + 1);
  out << line << '\n';
}

}  // namespace quarn_inspect
