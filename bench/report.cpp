// The report: medians per contender and image, the ratios of quarn to the others, peak memory, and the targets.
#include "results.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace bench {

namespace {

// Both widths are minimums, since printf pads but never cuts: a longer label or cell pushes the
// rest of its line to the right.
constexpr int kLabelWidth = 60;
constexpr int kCellWidth = 11;

// printRatios crosses these two lists, every row here over every row of the next, so an added
// entry adds a line for each entry of the other list.
const char* const kQuarnRows[] = {row::kQuarnPath, row::kQuarnStream, row::kQuarnOsPath};
const char* const kOtherRows[] = {row::kBlkid, row::kFdisk, row::kPreadFloor, row::kOpenPreadFloor};

// 9,500 ns gives "9.50 us", 250,000 gives "250.0 us" and 2,500,000 gives "2.50 ms". The unit is
// chosen before rounding, so 9,999 ns still takes the first branch and prints "10.00 us".
std::string formatTime(double ns) {
  char text[32];
  if (ns < 10e3) {
    std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
  } else if (ns < 1e6) {
    std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  }
  return text;
}

// The format must hold exactly one conversion for a double; text around it, such as the x of
// "%.2fx", is kept. Anything past 31 characters is cut.
std::string formatNumber(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Labels are set left and cells right, so that the header, printed through here with an empty
// label, stands over its columns.
void printLine(const std::string& label, const std::vector<std::string>& cells) {
  std::printf("%-*s", kLabelWidth, label.c_str());
  for (const std::string& cell : cells) {
    std::printf("%*s", kCellWidth, cell.c_str());
  }
  std::printf("\n");
}

// Top over bottom in one column: 3,000 ns over 2,000 ns is 1.5. It is empty when either time was
// not measured or the divisor is not positive, and callers must print that as a gap, not as a
// number.
std::optional<double> ratio(const Results& results, const std::string& top, const std::string& bottom,
                            const std::string& column) {
  std::optional<double> topNs = results.timeNs(top, column);
  std::optional<double> bottomNs = results.timeNs(bottom, column);
  if (!topNs || !bottomNs || *bottomNs <= 0) {
    return std::nullopt;
  }
  return *topNs / *bottomNs;
}

void printTimes(const Results& results) {
  for (const std::string& rowName : results.rows) {
    std::vector<std::string> cells;
    for (const std::string& columnName : results.columns) {
      const Cell& cell = results.at(rowName, columnName);
      // A median wins over an error: the error is looked at only when there is no time. A dash
      // means neither was recorded, and the error's own text comes later, from printErrors.
      cells.push_back(cell.medianNs ? formatTime(*cell.medianNs) : cell.error.empty() ? "-" : "error");
    }
    printLine(rowName, cells);
  }
}

void printRatioLine(const Results& results, const std::string& top, const std::string& bottom) {
  std::vector<std::string> cells;
  for (const std::string& columnName : results.columns) {
    std::optional<double> value = ratio(results, top, bottom, columnName);
    cells.push_back(value ? formatNumber("%.2fx", *value) : "-");
  }
  printLine(top + " / " + bottom, cells);
}

void printRatios(const Results& results) {
  std::printf("\nratios (below 1: quarn is faster)\n");
  for (const char* quarnRow : kQuarnRows) {
    for (const char* otherRow : kOtherRows) {
      printRatioLine(results, quarnRow, otherRow);
    }
  }
  // These pairs lie outside the grid: the tool and the stream reader with and without the probe,
  // the tool over its two floors, and last one floor over the other, which shows what the host
  // probes add to the floor itself.
  printRatioLine(results, row::kQuarnStreamProbe, row::kQuarnStream);
  printRatioLine(results, row::kTool, row::kToolNoProbe);
  printRatioLine(results, row::kTool, row::kToolFloor);
  printRatioLine(results, row::kTool, row::kToolFloorHostProbes);
  printRatioLine(results, row::kToolFloorHostProbes, row::kToolFloor);
}

void printPeakMemory(const Results& results) {
  std::printf("\npeak resident set (MiB)\n");
  for (const char* rowName : {row::kTool, row::kToolFloor, row::kToolFloorHostProbes}) {
    std::vector<std::string> cells;
    for (const std::string& columnName : results.columns) {
      const Cell& cell = results.at(rowName, columnName);
      // The cell holds KiB, so 5,120 prints as 5.00.
      cells.push_back(cell.peakRssKiB ? formatNumber("%.2f", *cell.peakRssKiB / 1024) : "-");
    }
    printLine(rowName, cells);
  }
}

void printNotes(const Results& results) {
  if (results.notes.empty()) {
    return;
  }
  std::printf("\nnotes\n");
  for (const std::string& note : results.notes) {
    std::printf("  %s\n", note.c_str());
  }
}

void printErrors(const Results& results) {
  bool first = true;
  for (const auto& [where, cell] : results.cells) {
    // The cells come in the map's order, by row name and then by column name, not in the order of
    // the table's rows and columns.
    if (!cell.error.empty()) {
      // The heading waits for the first error, so a run without errors prints nothing here.
      if (first) {
        std::printf("\nerrors\n");
        first = false;
      }
      std::printf("  %s on %s: %s\n", where.first.c_str(), where.second.c_str(), cell.error.c_str());
    }
  }
}

// One target: a measured value against its limit; without a limit the line only informs.
void printTarget(const std::string& what, std::optional<double> value, const char* unit,
                 std::optional<double> limit = std::nullopt, bool atMost = true) {
  std::string measured = value ? formatNumber("%.2f", *value) + unit : "-";
  std::string bound;
  std::string verdict = "(for reference)";
  if (limit) {
    // %g drops trailing zeros, so a limit of 1.10 reads "at most 1.1x".
    bound = std::string(atMost ? "at most " : "at least ") + formatNumber("%g", *limit) + unit;
    // The unrounded value is judged, so 1.604 against at most 1.6 prints as 1.60x and still reads
    // MISSED; a value equal to its limit holds in both directions. A missing value is reported as
    // not measured, not as a miss. The verdict is only printed, and no caller learns of it.
    verdict = !value ? "not measured" : (atMost ? *value <= *limit : *value >= *limit) ? "holds" : "MISSED";
  }
  std::printf("  %-66s %12s  %-14s %s\n", what.c_str(), measured.c_str(), bound.c_str(), verdict.c_str());
}

// The cost of each entry that one image declares beyond another, in ns.
std::optional<double> perEntryCost(const Results& results, const std::string& rowName, const char* fewer,
                                   double fewerEntries, const char* more, double moreEntries) {
  std::optional<double> fewerNs = results.timeNs(rowName, fewer);
  std::optional<double> moreNs = results.timeNs(rowName, more);
  if (!fewerNs || !moreNs) {
    return std::nullopt;
  }
  // Subtracting cancels the cost that both images share: 30,000 ns at 128 entries and 192,560 ns
  // at 16384 give 162,560 / 16,256 = 10 ns per entry. The two entry counts must differ. Noise can
  // make the result negative.
  return (*moreNs - *fewerNs) / (moreEntries - fewerEntries);
}

// The worst ratio of the tool to a floor over all images.
std::optional<double> worstToolRatio(const Results& results, const char* floorRow) {
  std::optional<double> worst;
  for (const std::string& columnName : results.columns) {
    // Images without both times are skipped, so the result covers only those measured on both rows
    // and is empty when there are none.
    std::optional<double> value = ratio(results, row::kTool, floorRow, columnName);
    if (value && (!worst || *value > *worst)) {
      worst = value;
    }
  }
  return worst;
}

void printTargets(const Results& results) {
  std::printf("\ntargets\n");
  printTarget("MBR: quarn by path / floor: open+pread+close",
              ratio(results, row::kQuarnPath, row::kOpenPreadFloor, column::kMbr), "x", 1.6);
  // Here the other library is on top, so a larger ratio is better, and the final false turns the
  // limit into a lower bound. The other libblkid lines below work the same way.
  printTarget("MBR: libblkid by path / quarn by path", ratio(results, row::kBlkid, row::kQuarnPath, column::kMbr),
              "x", 1.3, false);
  printTarget("GPT 128: quarn by path / floor: open+pread+close",
              ratio(results, row::kQuarnPath, row::kOpenPreadFloor, column::kGpt128), "x", 1.6);
  printTarget("GPT 128: libblkid by path / quarn by path",
              ratio(results, row::kBlkid, row::kQuarnPath, column::kGpt128), "x", 6, false);
  // On the largest table the reader by path is held against the bare pread floor, not against the
  // floor with open and close used for the smaller tables.
  printTarget("GPT 16384: quarn by path / floor: pread",
              ratio(results, row::kQuarnPath, row::kPreadFloor, column::kGpt16384), "x", 1.5);
  printTarget("GPT 16384: quarn by stream / floor: pread",
              ratio(results, row::kQuarnStream, row::kPreadFloor, column::kGpt16384), "x", 4);
  printTarget("GPT 16384: libblkid by path / quarn by path",
              ratio(results, row::kBlkid, row::kQuarnPath, column::kGpt16384), "x", 60, false);
  // Every GPT image holds the same eight partitions, so the growth from 128 to 16384 declared entries is the
  // cost of unused entries; the floor's own growth is the copy of the larger array.
  for (const char* rowName : {row::kQuarnPath, row::kQuarnStream, row::kPreadFloor}) {
    std::optional<double> perEntry =
        perEntryCost(results, rowName, column::kGpt128, 128, column::kGpt16384, 16384);
    std::string what = std::string(rowName) + ": ns per unused entry, GPT 128 -> 16384";
    // The names are compared as strings, because == on two char pointers would compare addresses.
    // The floor gets no limit, as it is the yardstick for the two readers.
    if (std::string(rowName) == row::kPreadFloor) {
      printTarget(what, perEntry, " ns");
    } else {
      printTarget(what, perEntry, " ns", 20);
    }
  }
  // The same growth in two steps, over 3,072 and then 12,288 more entries: if the cost per entry
  // is constant, both lines show about the same figure. They carry no limit and only inform.
  for (const char* rowName : {row::kQuarnPath, row::kQuarnStream}) {
    printTarget(std::string(rowName) + ": ns per unused entry, GPT 1024 -> 4096",
                perEntryCost(results, rowName, column::kGpt1024, 1024, column::kGpt4096, 4096), " ns");
    printTarget(std::string(rowName) + ": ns per unused entry, GPT 4096 -> 16384",
                perEntryCost(results, rowName, column::kGpt4096, 4096, column::kGpt16384, 16384), " ns");
  }
  // The operating-system reader against libblkid's partition list, on every image file and loop device.
  for (const std::string& columnName : results.columns) {
    // The limit of 1 as a lower bound means that quarn's reader may take at most as long as
    // libblkid on each image.
    printTarget(columnName + ": libblkid by path / quarn OS reader by path",
                ratio(results, row::kBlkid, row::kQuarnOsPath, columnName), "x", 1, false);
  }
  // The file system probe reads each partition's first 4 KiB, and the places in its first 68 KiB where the other
  // formats look for one it does not recognise there: the bench images' partitions are all unformatted, the
  // probe's dearest case.
  for (const char* columnName : {column::kDemo, column::kGpt128}) {
    // Only the whole process has a limit here; the stream pair below isolates the probe's share
    // without the cost of starting a process, and only informs.
    printTarget(std::string(columnName) + ": quarn-inspect process / quarn-inspect --no-probe process",
                ratio(results, row::kTool, row::kToolNoProbe, columnName), "x", 1.3);
    printTarget(std::string(columnName) + ": quarn by stream + file system probe / quarn by stream",
                ratio(results, row::kQuarnStreamProbe, row::kQuarnStream, columnName), "x");
  }
  const Cell& toolOn16384 = results.at(row::kTool, column::kGpt16384);
  // An unmeasured peak stays empty, so the target reads as not measured instead of holding with a
  // zero. The limit is in MiB, hence the division.
  printTarget("GPT 16384: quarn-inspect peak resident set",
              toolOn16384.peakRssKiB ? std::optional<double>(*toolOn16384.peakRssKiB / 1024) : std::nullopt,
              " MiB", 8);
  // The worst image stands for all: if its ratio is within the limit, so is that of every image
  // measured on both rows.
  printTarget(std::string("quarn-inspect / ") + row::kToolFloor + ", worst image",
              worstToolRatio(results, row::kToolFloor), "x", 1.10);
  // The libraries the host backend needs are loaded by any program that reads the host's volumes.
  printTarget(std::string("quarn-inspect / ") + row::kToolFloorHostProbes + ", worst image",
              worstToolRatio(results, row::kToolFloorHostProbes), "x");
}

}  // namespace

// Each part reads the results without changing them, so the order matters only to the reader: the
// errors come last, after the tables where their cells show as gaps.
void printReport(const Results& results) {
  std::printf("median time per read of one image\n");
  printLine("", results.columns);
  printTimes(results);
  printNotes(results);
  printRatios(results);
  printPeakMemory(results);
  printTargets(results);
  printErrors(results);
}

}  // namespace bench
