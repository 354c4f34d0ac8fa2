// The benchmark's results: one cell per contender and image, filled from Google Benchmark's median aggregates.
#pragma once

#include "table_names.h"

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Cell {
  std::optional<double> medianNs;
  std::optional<double> peakRssKiB;
  std::string error;
};

struct Results {
  std::vector<std::string> rows;
  std::vector<std::string> columns;
  std::map<std::pair<std::string, std::string>, Cell> cells;
  // Lines printed under the table: how the images were opened.
  std::vector<std::string> notes;

  const Cell& at(const std::string& row, const std::string& column) const;
  // The median time of a cell, when it was measured.
  std::optional<double> timeNs(const std::string& row, const std::string& column) const;
};

// The name a benchmark is registered under, and the cell it fills.
std::string benchmarkName(const std::string& row, const std::string& column);

// Collects the medians (and errors) into the results, and prints a dot per finished measurement to stderr.
class ResultCollector : public benchmark::BenchmarkReporter {
 public:
  explicit ResultCollector(Results& filled);
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  Results& results;
  std::map<std::string, std::pair<std::string, std::string>> cellOfName;
};

// The table of medians and ratios, then each target with whether it holds.
void printReport(const Results& results);

}  // namespace bench
