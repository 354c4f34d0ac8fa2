// Whole programs timed against each other run by run: A and B take turns, and the ratio is taken pair by pair, so
// that a change of the machine's speed during the measurement reaches both sides of every ratio alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

// One program run: its arguments, the file its standard input reads (none when empty), and the file it writes,
// which is made blank again before every run, untimed (none when empty).
struct ProgramRun {
  std::string label;
  std::vector<std::string> argv;
  std::string input;
  std::string blankedFile;
};

struct PairedComparison {
  std::string what;
  ProgramRun a;
  ProgramRun b;
  // The largest A/B the target allows; none for a line that only informs.
  std::optional<double> limit;
};

struct PairedResult {
  double medianANs = 0;
  double medianBNs = 0;
  double medianRatio = 0;
  std::string error;
};

// Where the paired programs and images are: the bench's tool and writer, and the image directory.
struct PairedSetup {
  std::string tool;
  std::string writer;
  std::string imageDir;
};

// The comparisons of the tool and the writer against the system's own tools, on the bench's images.
std::vector<PairedComparison> makePairedComparisons(const PairedSetup& setup);

// Runs every comparison on the processor the bench runs on, pairs times each, and prints their medians, the
// medians of the ratios and the targets.
void runAndPrintPaired(const std::vector<PairedComparison>& comparisons, int pairs);

}  // namespace bench
