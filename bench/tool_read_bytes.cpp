// Summing the tool's pread64 calls in strace's log.
#include "tool_read_bytes.h"

#include "syscall_trace.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace bench {
namespace {

// The most the run may read beyond the two arrays for the target to hold: block 0, the two headers and their
// neighbours, and the file-system probe of the few partitions the image has.
constexpr double kArraysOnceBound = 1.1;

// What the pread64 calls in strace's log returned, in all; a call split by another thread's ("<... pread64
// resumed>") ends on its own line with the same "= N".
std::uint64_t preadBytes(const std::string& logPath) {
  std::ifstream log(logPath);
  std::uint64_t bytes = 0;
  for (std::string line; std::getline(log, line);) {
    std::size_t result = line.rfind("= ");
    if (line.find("pread64") == std::string::npos || result == std::string::npos ||
        line.find("unfinished ...>") != std::string::npos) {
      continue;
    }
    long long returned = std::strtoll(line.c_str() + result + 2, nullptr, 10);
    if (returned > 0) {
      bytes += static_cast<std::uint64_t>(returned);
    }
  }
  return bytes;
}

std::uint64_t tracedReadBytes(const std::string& strace, const std::vector<std::string>& command) {
  StraceLog log;
  int status = log.run(strace, {"-e", "trace=pread64"}, command);
  // Exit 3 is a disk whose check finds an error: its reads count all the same.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) {
    throw std::runtime_error("the traced run of the tool failed");
  }
  return preadBytes(log.path());
}

// One entry array's bytes: what a reader needs of a GPT disk whose primary header holds, less blocks 0 and 1.
std::uint64_t entryArrayBytes(const BenchImage& image) {
  std::uint64_t needed = 0;
  for (const ByteRange& range : image.neededBytes) {
    needed += range.length;
  }
  return needed - 2 * image.blockSize;
}

}  // namespace

void printToolReadBytes(const std::string& tool, const BenchImage& image) {
  std::printf("\nbytes the tool reads, its layout check included (strace, pread64)\n");
  std::string strace = findStrace();
  if (strace.empty()) {
    std::printf("  not counted: the host has no strace\n");
    return;
  }
  try {
    double arrays = 2.0 * static_cast<double>(entryArrayBytes(image));
    double checked = static_cast<double>(tracedReadBytes(strace, {tool, "--check", image.filePath}));
    double whole = static_cast<double>(tracedReadBytes(strace, {tool, image.filePath}));
    std::printf("  %s: quarn-inspect --check %.2f MB, quarn-inspect %.2f MB (the probe's reads beside), the two "
                "entry arrays %.2f MB\n",
                image.name.c_str(), checked / 1e6, whole / 1e6, arrays / 1e6);
    double ratio = checked / arrays;
    std::printf("  %s: quarn-inspect --check / the two entry arrays %22.2fx  at most %.1fx  %s\n", image.name.c_str(),
                ratio, kArraysOnceBound, ratio <= kArraysOnceBound ? "holds" : "MISSED");
  } catch (const std::runtime_error& error) {
    std::printf("  not counted: %s\n", error.what());
  }
}

}  // namespace bench
