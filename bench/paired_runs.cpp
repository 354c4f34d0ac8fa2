// The paired runs of whole programs and their report.
#include "paired_runs.h"

#include "child_process.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace bench {

namespace {

double nowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A written file back to its size with no data in it, as a blank disk image is.
void blank(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || ::truncate(path.c_str(), 0) != 0 ||
      ::truncate(path.c_str(), status.st_size) != 0) {
    throw std::runtime_error("cannot blank " + path + ": " + std::strerror(errno));
  }
}

// One run from the start of the program to its reaping, in ns.
double timeRun(const ProgramRun& run) {
  if (!run.blankedFile.empty()) {
    blank(run.blankedFile);
  }
  double start = nowNs();
  int status = runChild(run.argv, nullptr, run.input);
  double elapsed = nowNs() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(run.label + " failed on " + run.argv.back());
  }
  return elapsed;
}

PairedResult runPaired(const PairedComparison& comparison, int pairs) {
  PairedResult result;
  try {
    // One untimed run each, so that neither side pays for the first load of its program into the page cache.
    timeRun(comparison.a);
    timeRun(comparison.b);
    std::vector<double> aNs;
    std::vector<double> bNs;
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
      // Which side goes first alternates, so that what one run leaves behind favours neither.
      bool aFirst = pair % 2 == 0;
      double first = timeRun(aFirst ? comparison.a : comparison.b);
      double second = timeRun(aFirst ? comparison.b : comparison.a);
      aNs.push_back(aFirst ? first : second);
      bNs.push_back(aFirst ? second : first);
      ratios.push_back(aNs.back() / bNs.back());
    }
    result.medianANs = median(aNs);
    result.medianBNs = median(bNs);
    result.medianRatio = median(ratios);
  } catch (const std::exception& error) {
    result.error = error.what();
  }
  return result;
}

// Keeps the bench, and so every program it starts, on the processor it runs on now, until destroyed.
class OneProcessor {
 public:
  OneProcessor() {
    pinned = ::sched_getaffinity(0, sizeof before, &before) == 0 && (processor = ::sched_getcpu()) >= 0;
    if (pinned) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(processor, &one);
      pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
  }
  ~OneProcessor() {
    if (pinned) {
      ::sched_setaffinity(0, sizeof before, &before);
    }
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

  std::string describe() const { return pinned ? "on processor " + std::to_string(processor) : "unpinned"; }

 private:
  cpu_set_t before{};
  int processor = -1;
  bool pinned = false;
};

std::string formatMs(double ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  return text;
}

void printResult(const PairedComparison& comparison, const PairedResult& result) {
  std::string what = comparison.what + ": " + comparison.a.label + " / " + comparison.b.label;
  if (!result.error.empty()) {
    std::printf("  %-66s error: %s\n", what.c_str(), result.error.c_str());
    return;
  }
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.2fx", result.medianRatio);
  std::string bound = "(for reference)";
  if (comparison.limit) {
    char limit[48];
    std::snprintf(limit, sizeof limit, "at most %gx  %s", *comparison.limit,
                  result.medianRatio <= *comparison.limit ? "holds" : "MISSED");
    bound = limit;
  }
  std::printf("  %-66s %10s %10s %8s  %s\n", what.c_str(), formatMs(result.medianANs).c_str(),
              formatMs(result.medianBNs).c_str(), ratio, bound.c_str());
}

ProgramRun inspect(const PairedSetup& setup, const std::string& image, bool probe) {
  ProgramRun run{probe ? "quarn-inspect" : "quarn-inspect --no-probe", {setup.tool}, {}, {}};
  if (!probe) {
    run.argv.push_back("--no-probe");
  }
  run.argv.push_back(image);
  return run;
}

}  // namespace

std::vector<PairedComparison> makePairedComparisons(const PairedSetup& setup) {
  std::vector<PairedComparison> comparisons;
  // The peers' listings of the same image; the tool's default run is to be as quick as each, and the run without
  // the file system probe shows what the rest of the tool costs.
  for (const auto& [what, file] : {std::pair<const char*, const char*>{"MBR", "mbr.img"}, {"GPT 128", "gpt128.img"}}) {
    std::string image = setup.imageDir + "/" + file;
    std::vector<ProgramRun> peers = {{"blkid -p", {"blkid", "-p", image}, {}, {}},
                                     {"sfdisk -l", {"sfdisk", "-l", image}, {}, {}},
                                     {"sgdisk -p", {"sgdisk", "-p", image}, {}, {}}};
    for (bool probe : {true, false}) {
      for (const ProgramRun& peer : peers) {
        std::optional<double> limit = probe ? std::optional<double>(1.0) : std::nullopt;
        comparisons.push_back({what, inspect(setup, image, probe), peer, limit});
      }
    }
  }
  // The probe over a large disk of 128 partitions, all but one of them unformatted.
  std::string sparse = setup.imageDir + "/gpt128-sparse.img";
  comparisons.push_back({"10 TiB, 128 partitions", inspect(setup, sparse, true), inspect(setup, sparse, false), 1.3});
  // Both restore one dump onto a blank image of the dumped disk's size; the writer reads back what it wrote.
  std::string dump = setup.imageDir + "/gpt128.dump";
  std::string target = setup.imageDir + "/restore-target.img";
  comparisons.push_back({"GPT 128 restore",
                         {"quarn-write --from -", {setup.writer, "--from", "-", target}, dump, target},
                         {"sfdisk", {"sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", target}, dump, target},
                         1.0});
  return comparisons;
}

void runAndPrintPaired(const std::vector<PairedComparison>& comparisons, int pairs) {
  OneProcessor processor;
  std::printf("\nwhole processes, paired run by run %s (%d pairs, A and B in turn; medians of each and of A/B)\n",
              processor.describe().c_str(), pairs);
  std::printf("  %-66s %10s %10s %8s\n", "A / B", "A", "B", "A/B");
  for (const PairedComparison& comparison : comparisons) {
    PairedResult result = runPaired(comparison, pairs);
    printResult(comparison, result);
    std::fflush(stdout);
  }
}

}  // namespace bench
