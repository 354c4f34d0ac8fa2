// The host's shell and environment as the test helpers use them: the one place where they differ by platform.
#pragma once

#include <string>

namespace quarn_test {

// The standard output of a shell command line; its exit status goes to exitCode (-1 when it did not exit
// normally, or where no shell with the tools is at hand).
std::string readShellOutput(const std::string& commandLine, int& exitCode);
// Sets or, with unset, removes an environment variable of the process.
void setEnvironmentVariable(const std::string& name, const std::string& value);
void unsetEnvironmentVariable(const std::string& name);
// Why a test that needs the named tool (sfdisk, mkfs.fat, ...) skips when the tool cannot be run here.
std::string missingToolReason(const std::string& name);

}  // namespace quarn_test
