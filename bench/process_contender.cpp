// A whole program as a contender: spawned once per read with the image path and its output discarded; its peak
// resident set measured apart, untimed, through the probe.
#include "child_process.h"
#include "contender.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace bench {

namespace {

// The peak is the largest of a few runs: page-cache and loader effects vary a little from run to run.
constexpr int kPeakRuns = 3;

class ProcessContender : public Contender {
 public:
  ProcessContender(std::string rowLabel, std::string programPath, bool passesBlockSize, std::string probePath,
                   std::vector<std::string> programOptions)
      : label(std::move(rowLabel)),
        program(std::move(programPath)),
        passBlockSize(passesBlockSize),
        probe(std::move(probePath)),
        options(std::move(programOptions)) {}

  std::string getLabel() const override { return label; }

  void open(const BenchImage& bench) override {
    Contender::open(bench);
    arguments = {program};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (passBlockSize && bench.isDeviceAFile() && bench.blockSize != 512) {
      arguments.push_back("--block-size");
      arguments.push_back(std::to_string(bench.blockSize));
    }
    arguments.push_back(bench.devicePath);
    peakRssKiB = 0;
    for (int run = 0; run < kPeakRuns && !probe.empty(); ++run) {
      peakRssKiB = std::max(peakRssKiB, measurePeakRssKiB());
    }
  }

  std::size_t read() override {
    int status = runChild(arguments, nullptr);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error(program + " failed on " + image().devicePath);
    }
    return kNotCounted;
  }

  long getPeakRssKiB() const override { return peakRssKiB; }
  // A start of a process varies far more than a read in this one: some fifty starts make one repetition.
  double getSecondsPerRepetition() const override { return 0.25; }

 private:
  long measurePeakRssKiB() const {
    std::vector<std::string> probed = arguments;
    probed.insert(probed.begin(), probe);
    std::string output;
    int status = runChild(probed, &output);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error(probe + " failed on " + program);
    }
    return std::strtol(output.c_str(), nullptr, 10);
  }

  std::string label;
  std::string program;
  bool passBlockSize;
  std::string probe;
  std::vector<std::string> options;
  std::vector<std::string> arguments;
  long peakRssKiB = 0;
};

}  // namespace

std::unique_ptr<Contender> makeProcessContender(const std::string& label, const std::string& program,
                                                bool passBlockSize, const std::string& probe,
                                                const std::vector<std::string>& options) {
  return std::make_unique<ProcessContender>(label, program, passBlockSize, probe, options);
}

}  // namespace bench
