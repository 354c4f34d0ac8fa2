// The host's shell and environment on Windows. The tools that make and inspect test images (sfdisk, mkfs,
// losetup, ...) belong to a Linux host, so no command runs here: every tool counts as missing, and the tests that
// need one skip saying that it runs only on a Linux host.
#include "support/host_shell.h"

#include <cstdlib>

namespace quarn_test {

std::string readShellOutput(const std::string& /*commandLine*/, int& exitCode) {
  exitCode = -1;
  return std::string();
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

// An empty value removes the variable on Windows.
void unsetEnvironmentVariable(const std::string& name) { _putenv_s(name.c_str(), ""); }

std::string missingToolReason(const std::string& name) { return name + " runs only on a Linux host"; }

}  // namespace quarn_test
