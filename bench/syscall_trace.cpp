// Counting the system calls of one read by path under strace.
#include "syscall_trace.h"

#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

// Paths that exist nowhere: strace shows the two access calls, and nothing a reader does looks them up.
constexpr const char* kBeginMarker = "/quarn-bench-traced-read/begins";
constexpr const char* kEndMarker = "/quarn-bench-traced-read/ends";
// The request is split at its last separator, so a row's name may contain this character but a
// column's name may not.
constexpr const char kRequestSeparator = '@';

// The traced child is this same program started again, so strace needs its path. readlink writes
// no terminating null, which is why the string is built from the returned length.
std::string ownExecutable() {
  char path[4096];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    throw std::runtime_error(std::string("readlink /proc/self/exe: ") + std::strerror(errno));
  }
  return std::string(path, static_cast<std::size_t>(length));
}

// The call's name in one line of strace -f output ("1234  pread64(3, ..."); empty for what is no call: a resumed
// call's second half, a signal or an exit.
std::string callName(const std::string& line) {
  // Skips the process number and the blanks that -f puts before each call: in "1234  pread64(3,
  // ..." the name starts at 6 and the parenthesis is at 13, which leaves "pread64". A call split
  // in two is counted once, by its first half, which still has the parenthesis.
  std::size_t start = line.find_first_not_of("0123456789 ");
  if (start == std::string::npos || line.compare(start, 3, "<..") == 0 || line.compare(start, 3, "+++") == 0 ||
      line.compare(start, 3, "---") == 0) {
    return {};
  }
  std::size_t open = line.find('(', start);
  return open == std::string::npos ? std::string() : line.substr(start, open - start);
}

// The calls strace logged between the two markers.
std::map<std::string, int> countBetweenMarkers(const std::string& logPath) {
  std::ifstream log(logPath);
  std::map<std::string, int> calls;
  bool inside = false;
  bool ended = false;
  for (std::string line; std::getline(log, line);) {
    // The markers are tested before anything is counted, so the two access calls stay out of the
    // result.
    if (line.find(kBeginMarker) != std::string::npos) {
      inside = true;
    } else if (line.find(kEndMarker) != std::string::npos) {
      // An end marker counts only after a begin marker.
      ended = inside;
      break;
    } else if (std::string name = callName(line); inside && !name.empty()) {
      ++calls[name];
    }
  }
  // Also reached when the log cannot be opened or the child stopped midway, so a partial count is
  // never returned.
  if (!ended) {
    throw std::runtime_error("no traced read in strace's log");
  }
  return calls;
}

// A std::runtime_error ends up as text in this one result, so the other rows and columns are still
// traced.
SyscallCounts traceOneRead(const std::string& strace, const std::string& imageDir, const std::string& row,
                           const std::string& column) {
  SyscallCounts counts{row, column, {}, {}};
  try {
    StraceLog log;
    std::string request = std::string(kTracedReadFlag) + "=" + row + kRequestSeparator + column;
    int status = log.run(strace, {}, {ownExecutable(), request, imageDir});
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("the traced read failed");
    }
    // The log must be read inside this block, because the destructor of log removes the file.
    counts.calls = countBetweenMarkers(log.path());
  } catch (const std::runtime_error& error) {
    counts.error = error.what();
  }
  return counts;
}

// One openat and three pread64 give "4 calls: openat 1, pread64 3", in the map's alphabetical
// order.
std::string describeCalls(const std::map<std::string, int>& calls) {
  int total = 0;
  std::string text;
  for (const auto& [name, count] : calls) {
    total += count;
    text += (text.empty() ? "" : ", ") + name + " " + std::to_string(count);
  }
  return std::to_string(total) + " calls: " + text;
}

}  // namespace

std::string findStrace() {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The bound includes the size itself, so an empty last entry is still tried; substr at that
  // position gives an empty string and does not throw.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    std::string candidate = directories.substr(start, end == std::string::npos ? std::string::npos : end - start);
    candidate += "/strace";
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return {};
}

StraceLog::StraceLog() {
  // mkstemp replaces the X's in logPath in place, so path() gives the real name from here on. The
  // descriptor is not needed, as strace opens the file by name.
  int logFd = ::mkstemp(logPath);
  if (logFd < 0) {
    throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
  }
  ::close(logFd);
}

StraceLog::~StraceLog() {
  ::unlink(logPath);
}

int StraceLog::run(const std::string& strace, const std::vector<std::string>& straceOptions,
                   const std::vector<std::string>& command) {
  std::vector<std::string> argv{strace, "-f", "-qq", "-o", logPath};
  // strace's own options must come before the command, since it takes the first argument that is
  // no option as the program to run.
  argv.insert(argv.end(), straceOptions.begin(), straceOptions.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return runChild(argv, nullptr);
}

int runTracedRead(const std::string& request, const std::vector<std::unique_ptr<Contender>>& contenders,
                  const std::vector<BenchImage>& images) {
  // The request is expected as ROW@COLUMN, without the flag. With no separator the whole of it is
  // the row and the column is empty.
  std::size_t separator = request.rfind(kRequestSeparator);
  std::string row = request.substr(0, separator);
  std::string column = separator == std::string::npos ? std::string() : request.substr(separator + 1);
  for (const auto& contender : contenders) {
    for (const BenchImage& image : images) {
      if (contender->getLabel() == row && image.name == column) {
        // Opening, the warming read and closing all lie outside the markers, so only the second
        // read's calls are counted.
        contender->open(image);
        contender->read();
        ::access(kBeginMarker, F_OK);
        contender->read();
        ::access(kEndMarker, F_OK);
        contender->close();
        return 0;
      }
    }
  }
  std::fprintf(stderr, "bench: no contender %s on %s\n", row.c_str(), column.c_str());
  // The nonzero status makes the parent report the read as failed.
  return 2;
}

std::vector<SyscallCounts> traceReads(const std::string& imageDir, const std::vector<std::string>& rows,
                                      const std::vector<std::string>& columns) {
  std::vector<SyscallCounts> traced;
  std::string strace = findStrace();
  if (strace.empty()) {
    return traced;
  }
  // Columns are the outer loop, so the printed lines are grouped by image; each pair gets a
  // process and a log of its own.
  for (const std::string& column : columns) {
    for (const std::string& row : rows) {
      traced.push_back(traceOneRead(strace, imageDir, row, column));
    }
  }
  return traced;
}

void printSyscallCounts(const std::vector<SyscallCounts>& traced) {
  if (traced.empty()) {
    std::printf("\nsystem calls of one read: not counted, the host has no strace\n");
    return;
  }
  std::printf("\nsystem calls of one read (strace -f, after a first read that warmed the caches)\n");
  for (const SyscallCounts& counts : traced) {
    std::string what = counts.column + ", " + counts.row;
    // The strings made in the next line live until this printf returns, so their c_str() pointers
    // stay valid for the call.
    std::printf("  %-44s %s\n", what.c_str(),
                counts.error.empty() ? describeCalls(counts.calls).c_str() : ("error: " + counts.error).c_str());
  }
}

}  // namespace bench
