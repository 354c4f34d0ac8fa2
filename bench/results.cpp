// Filling the results from Google Benchmark's reports.
#include "results.h"

#include <cstdio>

namespace bench {

namespace {

// Ties Google Benchmark's runs to table cells through the benchmark's name. The collector's
// constructor maps each name to its cell, so rows and columns must be filled before it is built;
// ReportRuns then stores what arrives and ignores names it does not know.
constexpr const char* kNameSeparator = " @ ";

}  // namespace

const Cell& Results::at(const std::string& row, const std::string& column) const {
  // A miss returns this one shared cell, so the reference stays valid and the map does not grow.
  static const Cell kEmpty;
  auto found = cells.find({row, column});
  return found == cells.end() ? kEmpty : found->second;
}

std::optional<double> Results::timeNs(const std::string& row, const std::string& column) const {
  return at(row, column).medianNs;
}

std::string benchmarkName(const std::string& row, const std::string& column) {
  return row + kNameSeparator + column;
}

ResultCollector::ResultCollector(Results& filled) : results(filled) {
  for (const std::string& row : results.rows) {
    for (const std::string& column : results.columns) {
      cellOfName[benchmarkName(row, column)] = {row, column};
    }
  }
}

bool ResultCollector::ReportContext(const Context&) { return true; }

void ResultCollector::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    auto found = cellOfName.find(run.run_name.function_name);
    if (found == cellOfName.end()) {
      continue;
    }
    Cell& cell = results.cells[found->second];
    if (run.error_occurred) {
      cell.error = run.error_message;
    } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
      // The adjusted time is in the run's own unit. For milliseconds the factor is 1e9 / 1e3 =
      // 1e6, so 2 ms becomes 2000000 ns.
      double nsPerUnit = benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                         benchmark::GetTimeUnitMultiplier(run.time_unit);
      cell.medianNs = run.GetAdjustedRealTime() * nsPerUnit;
      auto rss = run.counters.find("peak_rss_kib");
      // A zero peak stays unset and prints as "-".
      if (rss != run.counters.end() && rss->second.value > 0) {
        cell.peakRssKiB = rss->second.value;
      }
    }
  }
  std::fputc('.', stderr);
  std::fflush(stderr);
}

void ResultCollector::Finalize() { std::fputc('\n', stderr); }

}  // namespace bench
