// The system calls of one read by path as strace sees them: a child of the bench reads the image once to warm the
// caches, then once more between two marker calls, and the calls between the markers are counted by name.
#pragma once

#include "bench_image.h"
#include "contender.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The bench's own flag that makes it that child: --traced-read=ROW@COLUMN.
constexpr const char* kTracedReadFlag = "--traced-read";

struct SyscallCounts {
  std::string row;
  std::string column;
  std::map<std::string, int> calls;
  // Why the read was not traced, when it was not.
  std::string error;
};

// Where strace lies on PATH, or empty.
std::string findStrace();

// A file of its own for strace's log: made when the log is (std::runtime_error where it cannot be), removed when it
// goes. run traces command into it, with -f, -qq and straceOptions, and returns command's wait status.
class StraceLog {
 public:
  StraceLog();
  ~StraceLog();
  StraceLog(const StraceLog&) = delete;
  StraceLog& operator=(const StraceLog&) = delete;

  int run(const std::string& strace, const std::vector<std::string>& straceOptions,
          const std::vector<std::string>& command);
  const char* path() const { return logPath; }

 private:
  char logPath[32] = "/tmp/quarn-bench-strace-XXXXXX";
};

// In the child: the contender of that row reads the image of that column twice, the second time between the
// markers. Returns the exit status.
int runTracedRead(const std::string& request, const std::vector<std::unique_ptr<Contender>>& contenders,
                  const std::vector<BenchImage>& images);

// Runs that child under strace for each row on each column; empty when the host has no strace.
std::vector<SyscallCounts> traceReads(const std::string& imageDir, const std::vector<std::string>& rows,
                                      const std::vector<std::string>& columns);

void printSyscallCounts(const std::vector<SyscallCounts>& traced);

}  // namespace bench
