// The host's shell and environment on Linux: /bin/sh through popen, and setenv.
#include "support/host_shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quarn_test {

// Runs a command through a pipe and reads its output to the end before pclose waits for it to
// finish. Only standard output is captured; failing to open the pipe throws, while a failing
// command just reports its exit code.
std::string readShellOutput(const std::string& commandLine, int& exitCode) {
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) {
    throw std::runtime_error("cannot start: " + commandLine);
  }
  std::string output;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
    output.append(chunk, got);
  }
  int status = pclose(pipe);
  // pclose gives a wait status, not the exit code: exit 3 arrives as 768.
  exitCode = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return output;
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void unsetEnvironmentVariable(const std::string& name) { unsetenv(name.c_str()); }

std::string missingToolReason(const std::string& name) { return name + " is not installed"; }

}  // namespace quarn_test
