// What the command line asks for, and the rules that refuse the options that do not go together.
#pragma once

#include "report_columns.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarn_inspect {

constexpr int kExitSuccess = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
// --check found a finding of severity error.
constexpr int kExitLayoutError = 3;
// Not an exit code: the command line asks for a disk, the drives or a boot sector to be read.
constexpr int kContinue = -1;
// The --svg file name that stands for standard output.
constexpr const char* kStandardOutput = "-";

struct Options {
  std::string path;
  bool json = false;
  bool bootSector = false;
  bool system = false;
  bool drives = false;
  bool check = false;
  bool map = false;
  bool svg = false;
  // Where the SVG map goes: a file, or standard output as "-".
  std::string svgPath;
  // 0: the block size the library finds, the image's own or the device's.
  std::uint64_t blockSize = 0;
  // --no-probe: the partitions' file systems are not read.
  bool noProbe = false;
  // --partition: the entry number of the partition whose boot sector --boot-sector reads; 0 for the whole path.
  unsigned partition = 0;
  // --output: the text table's columns in this order; empty for each table's own.
  std::vector<ReportColumn> columns;
};

// Fills options from the command line; returns the exit code when the run ends here (help, version, misuse),
// else kContinue. The parser is gone before the disk is read, so that its memory serves the reading.
int parseCommandLine(int argc, char** argv, Options& options);

}  // namespace quarn_inspect
