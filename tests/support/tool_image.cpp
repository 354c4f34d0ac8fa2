// Helpers for tests that make images with real tools: temporary directories, commands, files and tool output.
#include "support/tool_image.h"

#include "support/host_shell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace quarn_test {
namespace {

// Runs shell commands for the tests, and makes, reads and searches the files and text they work
// with. Every command goes through runCommandResult, which extends PATH, collects standard output
// through readShellOutput and standard error through a file in a TempDirectory that lives only for
// that call. runCommand turns a nonzero status into an exception, while hasTool reduces the same
// result to whether the status was 0.
const char kPathPrefix[] = "PATH=\"$PATH:/usr/local/sbin:/usr/sbin:/sbin\"; export PATH; ";

std::string readWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

TempDirectory::TempDirectory() {
  // A name no one else has taken: create_directory fails on a directory that exists.
  std::random_device entropy;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // A taken name makes create_directory return false and leads to another random name; other
  // errors, such as a missing base, throw at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("quarn-test-" + std::to_string(entropy()));
    if (std::filesystem::create_directory(candidate)) {
      path = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory in " + base.string());
}

TempDirectory::~TempDirectory() {
  // The error_code overload reports failures without throwing them; an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

const std::string& TempDirectory::getPath() const {
  return path;
}

std::string TempDirectory::getFilePath(const std::string& name) const {
  return (std::filesystem::path(path) / name).string();
}

CommandResult runCommandResult(const std::string& command) {
  TempDirectory scratch;
  std::string errorsPath = scratch.getFilePath("stderr");
  CommandResult result{-1, std::string(), std::string()};
  // The subshell makes the redirection cover the whole command: in "a; b" a bare 2> would catch
  // only the errors of b.
  result.output = readShellOutput(kPathPrefix + std::string("( ") + command + " ) 2>'" + errorsPath + "'",
                                    result.exitCode);
  // The errors must be read here, before scratch goes out of scope and removes the file.
  result.errors = readWholeFile(errorsPath);
  return result;
}

std::string runCommand(const std::string& command) {
  CommandResult result = runCommandResult(command);
  if (result.exitCode != 0) {
    throw std::runtime_error("command failed with exit status " + std::to_string(result.exitCode) + ": " +
                             command + "\nstderr: " + result.errors + "\nstdout: " + result.output);
  }
  return result.output;
}

bool hasTool(const std::string& name) {
  return runCommandResult("command -v '" + name + "'").exitCode == 0;
}

void makeSparseFile(const std::string& path, std::uint64_t byteCount) {
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(path, byteCount);
}

std::vector<unsigned char> readFileStart(const std::string& path, std::size_t byteCount) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path);
  }
  std::vector<unsigned char> bytes(byteCount);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(byteCount));
  // Asking for 512 bytes of a 10-byte file sets gcount to 10, so the zeros after them are cut off.
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

std::uint64_t captureNumber(const std::string& text, const std::string& pattern) {
  std::smatch match;
  // The whole match counts as entry 0, so a pattern without a group gives size 1 and throws here
  // instead of reading a missing match[1].
  if (!std::regex_search(text, match, std::regex(pattern)) || match.size() < 2) {
    throw std::runtime_error("no match for /" + pattern + "/ in:\n" + text);
  }
  return std::stoull(match[1].str());
}

}  // namespace quarn_test
