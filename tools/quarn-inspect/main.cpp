// quarn-inspect: prints the partition tables of a disk image or device, the drives that hold mounted volumes, or
// the boot sector values of a volume.
#include "command_line.h"
#include "device_access_hint.h"
#include "inspection.h"
#include "logged_error_warning.h"
#include "process_arguments.h"
#include "standard_streams.h"
#include "terminal_text.h"

#include <tavo/errors.h>
#include <tavo/log.h>
#include <tavo/string.h>

#include <exception>
#include <iostream>
#include <string>

namespace {

using quarn_inspect::escapedForTerminal;
using quarn_inspect::onOneLine;

void reportError(const std::string& message) {
  std::cerr << "quarn-inspect: " << escapedForTerminal(onOneLine(message)) << std::endl;
}

// Advice on what to do about the error just reported, where there is any.
void reportHint(const std::string& hint) {
  if (!hint.empty()) {
    std::cerr << "quarn-inspect: hint: " << escapedForTerminal(hint) << std::endl;
  }
}

// What the library logs and goes on without (a volume it cannot open, information it cannot read) is a warning.
void reportLoggedErrorsAsWarnings() {
  tavo::setLogSink([](const tavo::CError& error, const tavo::String& message, const tavo::String&) {
    std::cerr << "quarn-inspect: warning: " << quarn_inspect::loggedErrorWarning(error, message) << std::endl;
  });
}

}  // namespace

int main(int argc, char** argv) {
  quarn_inspect::prepareStandardStreams();
  quarn_inspect::Utf8CommandLine commandLine(argc, argv);
  quarn_inspect::Options options;
  int exitCode = quarn_inspect::parseCommandLine(commandLine.argc(), commandLine.argv(), options);
  if (exitCode != quarn_inspect::kContinue) {
    return exitCode;
  }

  reportLoggedErrorsAsWarnings();
  try {
    return quarn_inspect::inspect(options);
  } catch (const tavo::CError& error) {
    reportError(error.toString().toUTF8());
    reportHint(quarn_inspect::deviceAccessHint(error, options.path));
  } catch (const std::exception& error) {
    reportError(error.what());
  }
  return quarn_inspect::kExitError;
}
