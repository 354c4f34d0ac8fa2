// Helpers for tests that make images with real tools: a temporary directory, commands with their output, and
// skipping a test whose tool is not installed.
#pragma once

#include "support/host_shell.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarn_test {

// A new directory under the system's temporary directory, removed with all it holds.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& getPath() const;
  // The path of the entry name inside the directory.
  std::string getFilePath(const std::string& name) const;

 private:
  std::string path;
};

struct CommandResult {
  // The exit status, or -1 when the command did not exit normally.
  int exitCode;
  std::string output;
  std::string errors;
};

// Runs command through /bin/sh with the system administration folders added to PATH (mkfs and losetup live there).
CommandResult runCommandResult(const std::string& command);
// Runs command and gives its standard output; a failing command throws std::runtime_error with the command, its
// exit status and its standard error.
std::string runCommand(const std::string& command);
// Whether a program of that name can be run the way runCommand runs it.
bool hasTool(const std::string& name);

// Creates or truncates a sparse file of byteCount bytes.
void makeSparseFile(const std::string& path, std::uint64_t byteCount);
// The first byteCount bytes of a file, fewer when it is shorter.
std::vector<unsigned char> readFileStart(const std::string& path, std::size_t byteCount);

// The number in the first match of pattern (an ECMAScript regular expression with one group of digits) in text;
// throws std::runtime_error with the pattern and the text when nothing matches.
std::uint64_t captureNumber(const std::string& text, const std::string& pattern);

}  // namespace quarn_test

// Skips the current test when the named program is not installed.
#define QUARN_REQUIRE_TOOL(name)                                       \
  do {                                                                 \
    if (!::quarn_test::hasTool(name)) {                                \
      GTEST_SKIP() << ::quarn_test::missingToolReason(name);          \
    }                                                                  \
  } while (0)
