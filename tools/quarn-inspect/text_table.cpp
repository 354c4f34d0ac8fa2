// Aligned text tables, and the decimal and binary-unit numbers in their cells.
#include "text_table.h"

#include <cstdio>
#include <numeric>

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

std::size_t columnsOf(const std::string& cell) {
  std::size_t columns = 0;
  for (char byte : cell) {
    columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  }
  return columns;
}

void writeRow(std::ostream& out, const std::vector<Column>& columns, const Row& row, const Widths& widths) {
  std::string line;
  line.reserve(2 * columns.size() + std::accumulate(widths.begin(), widths.end(), std::size_t{0}));
  for (std::size_t column = 0; column < columns.size(); ++column) {
    std::size_t padding = widths[column] - columnsOf(row[column]);
    line.append(column == 0 ? 0 : 2, ' ');
    line.append(columns[column].rightAligned ? padding : 0, ' ');
    line += row[column];
    line.append(columns[column].rightAligned ? 0 : padding, ' ');
  }
  line.erase(line.find_last_not_of(' ') + 1);
  out << line << '\n';
}

}  // namespace quarn_inspect
