// The layout-read benchmark: quarn against libblkid, libfdisk and the cost of the bare reads, on images that
// make_images.sh made, then the tool and the writer as whole processes against the system's own tools; prints one
// table.
// Usage: quarn_bench IMAGE_DIR [--tool=PATH] [--writer=PATH] [--tool-floor=PATH] [--tool-floor-host-probes=PATH]
//        [--rss-probe=PATH] [benchmark flags]
#include "bench_image.h"
#include "contender.h"
#include "paired_runs.h"
#include "results.h"
#include "syscall_trace.h"
#include "table_names.h"
#include "tool_read_bytes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// Enough repetitions for a stable median on a busy machine, short enough for a run of a few minutes.
constexpr int kRepetitions = 9;
// Pairs of whole-process runs per comparison: a stable median of the ratio, a few seconds per comparison.
constexpr int kPairs = 60;

// An empty string stands for a flag that was not given, and main and makeContenders leave out the
// runs that need it.
struct Options {
  std::string imageDir;
  std::string tool;
  std::string writer;
  std::string toolFloor;
  std::string toolFloorHostProbes;
  std::string rssProbe;
  // Set in the child that strace follows: which contender reads which image.
  std::string tracedRead;
};

// Takes the text after "flag=" and leaves value alone on a mismatch. The '=' must follow the flag
// directly, which keeps flags with a common start apart: for "--tool-floor=x" and the flag
// "--tool", the character at index 6 is '-', so it is no match.
bool takeValue(const char* argument, const char* flag, std::string& value) {
  std::size_t length = std::strlen(flag);
  if (std::strncmp(argument, flag, length) != 0 || argument[length] != '=') {
    return false;
  }
  value = argument + length + 1;
  return true;
}

// Whatever matches no flag is taken as the image directory, the last such argument winning. The
// benchmark library therefore has to remove its own flags from argv before this runs.
Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (!takeValue(argv[i], "--tool", options.tool) && !takeValue(argv[i], "--writer", options.writer) &&
        !takeValue(argv[i], "--tool-floor", options.toolFloor) &&
        !takeValue(argv[i], "--tool-floor-host-probes", options.toolFloorHostProbes) &&
        !takeValue(argv[i], "--rss-probe", options.rssProbe) &&
        !takeValue(argv[i], bench::kTracedReadFlag, options.tracedRead)) {
      options.imageDir = argv[i];
    }
  }
  return options;
}

// Runs one contender on one image. The library may call this several times for one measurement, so
// each call opens and closes the contender itself. An exception ends as an error of this
// measurement, and the others still run.
void measure(benchmark::State& state, bench::Contender& contender, const bench::BenchImage& image) {
  try {
    contender.open(image);
    // This untimed read checks the partition count before anything is timed, so a reader that
    // misses partitions gets an error instead of a good time.
    std::size_t walked = contender.read();
    std::size_t expected = contender.getExpectedCount(image);
    if (walked != bench::Contender::kNotCounted && walked != expected) {
      contender.close();
      std::string message = "walked " + std::to_string(walked) + " partitions, the reader should list " +
                            std::to_string(expected);
      state.SkipWithError(message.c_str());
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(contender.read());
    }
    // Zero means the contender ran inside the bench, and then no memory counter is reported.
    if (long peak = contender.getPeakRssKiB()) {
      state.counters["peak_rss_kib"] = static_cast<double>(peak);
    }
    contender.close();
  } catch (const std::exception& error) {
    contender.close();
    state.SkipWithError(error.what());
  }
}

// The order here is the order of the rows handed to the results, since main collects the labels
// from this list.
std::vector<std::unique_ptr<bench::Contender>> makeContenders(const Options& options) {
  std::vector<std::unique_ptr<bench::Contender>> contenders;
  contenders.push_back(bench::makeQuarnPathContender());
  contenders.push_back(bench::makeQuarnStreamContender());
  contenders.push_back(bench::makeQuarnStreamProbeContender());
  contenders.push_back(bench::makeQuarnOsPathContender());
  contenders.push_back(bench::makeBlkidContender());
  contenders.push_back(bench::makeFdiskContender());
  contenders.push_back(bench::makePreadFloorContender());
  contenders.push_back(bench::makeOpenPreadFloorContender());
  if (!options.tool.empty()) {
    // The tool is measured twice, with and without its probe, and is told the block size of images
    // whose blocks are not 512 bytes. The floor programs below are not.
    contenders.push_back(bench::makeProcessContender(bench::row::kTool, options.tool, true, options.rssProbe));
    contenders.push_back(bench::makeProcessContender(bench::row::kToolNoProbe, options.tool, true, options.rssProbe,
                                                     {"--no-probe"}));
  }
  if (!options.toolFloor.empty()) {
    contenders.push_back(
        bench::makeProcessContender(bench::row::kToolFloor, options.toolFloor, false, options.rssProbe));
  }
  if (!options.toolFloorHostProbes.empty()) {
    contenders.push_back(bench::makeProcessContender(bench::row::kToolFloorHostProbes, options.toolFloorHostProbes,
                                                     false, options.rssProbe));
  }
  return contenders;
}

// Repetitions of all measurements run in random order, so that a change of the machine's load over the run
// reaches every contender alike and the ratios stay fair; a flag on the command line still overrides this.
std::vector<char*> withInterleaving(int argc, char** argv) {
  // Static, because the returned vector holds a pointer to it that main uses long after this call.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> arguments(argv, argv + argc);
  // Placed right after the program name, ahead of the user's flags, so that a later one wins.
  arguments.insert(arguments.begin() + 1, interleave);
  arguments.push_back(nullptr);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments = withInterleaving(argc, argv);
  // The closing null pointer is not counted: 3 arguments become 5 elements and an argc of 4.
  argc = static_cast<int>(arguments.size()) - 1;
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  Options options = parseOptions(argc, argv);
  if (options.imageDir.empty()) {
    std::fprintf(stderr,
                 "usage: %s IMAGE_DIR [--tool=PATH] [--writer=PATH] [--tool-floor=PATH] "
                 "[--tool-floor-host-probes=PATH] [--rss-probe=PATH] [flags]\n",
                 argv[0]);
    return 2;
  }
  try {
    // The child run under strace stops here: it does its one read and registers no benchmark. It
    // loads no loop device columns, so it attaches no device.
    if (!options.tracedRead.empty()) {
      return bench::runTracedRead(options.tracedRead, makeContenders(options),
                                  bench::loadBenchImages(options.imageDir, bench::kFileColumnsOnly));
    }
    std::vector<bench::BenchImage> images = bench::loadBenchImages(options.imageDir);
    std::vector<std::unique_ptr<bench::Contender>> contenders = makeContenders(options);
    bench::Results results;
    for (const bench::BenchImage& image : images) {
      results.columns.push_back(image.name);
      // An image whose loop device could not be attached keeps its file path as device path and
      // gets no note.
      if (!image.isDeviceAFile()) {
        results.notes.push_back(image.name + ": the by-path contenders open " + image.devicePath +
                                ", a loop device of " + std::to_string(image.blockSize) +
                                "-byte sectors over the image file; " + bench::row::kQuarnStream + " reads the file");
      }
    }
    for (const auto& contender : contenders) {
      results.rows.push_back(contender->getLabel());
    }
    // Image by image, so that the contenders compared in a ratio run close together in time.
    for (const bench::BenchImage& image : images) {
      for (const auto& contender : contenders) {
        // The registered function keeps these plain pointers until the benchmarks run, so images
        // and contenders must not change or go away before then.
        bench::Contender* measured = contender.get();
        const bench::BenchImage* read = &image;
        // Real time is what counts, because a contender that starts a child process spends much of
        // its time outside this process.
        benchmark::RegisterBenchmark(bench::benchmarkName(contender->getLabel(), image.name).c_str(),
                                     [measured, read](benchmark::State& state) { measure(state, *measured, *read); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Repetitions(kRepetitions)
            ->MinTime(measured->getSecondsPerRepetition())
            ->ReportAggregatesOnly(true);
      }
    }
    // Without the optional programs, 8 contenders on 11 images give 88 measurements.
    std::fprintf(stderr, "bench: %zu measurements of %d repetitions\n", contenders.size() * images.size(),
                 kRepetitions);
    bench::ResultCollector collector(results);
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    bench::printReport(results);
    // Needs both programs. Each comparison makes 122 runs: one untimed run per side, then 60
    // pairs.
    if (!options.tool.empty() && !options.writer.empty()) {
      bench::runAndPrintPaired(bench::makePairedComparisons({options.tool, options.writer, options.imageDir}),
                               kPairs);
    }
    std::vector<std::string> tracedRows = {bench::row::kQuarnPath, bench::row::kQuarnOsPath, bench::row::kBlkid,
                                           bench::row::kOpenPreadFloor};
    // Only columns read as plain files can stand here, as the traced child loads no others.
    std::vector<std::string> tracedColumns = {bench::column::kMbr, bench::column::kGpt128, bench::column::kGpt16384};
    bench::printSyscallCounts(bench::traceReads(options.imageDir, tracedRows, tracedColumns));
    if (!options.tool.empty()) {
      for (const bench::BenchImage& image : images) {
        if (image.name == bench::column::kGpt16384) {
          bench::printToolReadBytes(options.tool, image);
        }
      }
    }
  } catch (const std::exception& error) {
    // Failures of single measurements do not get here, since measure reports them itself; a
    // missing image, for one, does.
    std::fprintf(stderr, "bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
