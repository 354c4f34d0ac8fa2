// A whole program as a contender: spawned once per read with the image path and its output discarded; its peak
// resident set measured apart, untimed, through the probe.
#include "contender.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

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
    int status = spawnAndWait(arguments, nullptr);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error(program + " failed on " + image().devicePath);
    }
    return kNotCounted;
  }

  long getPeakRssKiB() const override { return peakRssKiB; }
  // A start of a process varies far more than a read in this one: some fifty starts make one repetition.
  double getSecondsPerRepetition() const override { return 0.25; }

 private:
  // Runs argv and returns its wait status; its standard output goes to output, or to /dev/null without one, and
  // then its standard error too: the findings it prints on a damaged image are no news to the bench.
  static int spawnAndWait(std::vector<std::string> argv, std::string* output) {
    int pipeFds[2] = {-1, -1};
    if (output != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
      throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
      pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_t child = 0;
    int spawnError = posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
      ::close(pipeFds[1]);
      char chunk[256];
      ssize_t got = 0;
      while ((got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) {
        output->append(chunk, static_cast<std::size_t>(got));
      }
      ::close(pipeFds[0]);
    }
    if (spawnError != 0) {
      throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawnError));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  long measurePeakRssKiB() const {
    std::vector<std::string> probed = arguments;
    probed.insert(probed.begin(), probe);
    std::string output;
    int status = spawnAndWait(probed, &output);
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
