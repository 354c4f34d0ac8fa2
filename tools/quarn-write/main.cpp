// quarn-write: writes a partition table onto a disk image or device from a dumped layout, or repairs a GPT.
#include "findings_report.h"
#include "process_arguments.h"
#include "refusal.h"
#include "standard_streams.h"
#include "terminal_text.h"
#include "write_options.h"
#include "write_run.h"

#include <tavo/errors.h>
#include <tavo/log.h>

#include <exception>
#include <iostream>
#include <string>

namespace {

using quarn_inspect::escapedForTerminal;
using quarn_inspect::onOneLine;

void reportError(const std::string& message) {
  // Errors go to standard error, which keeps them out of the report that --dry-run prints on
  // standard output.
  std::cerr << "quarn-write: " << escapedForTerminal(onOneLine(message)) << std::endl;
}

void reportLoggedErrorsAsWarnings() {
  // The sink only prints, so a logged error does not alter the exit code by itself; its third
  // argument is left out of the line.
  tavo::setLogSink([](const tavo::CError& error, const tavo::String& message, const tavo::String&) {
    std::cerr << "quarn-write: warning: " << escapedForTerminal(onOneLine(message.toUTF8())) << ": "
              << escapedForTerminal(onOneLine(error.toString().toUTF8())) << std::endl;
  });
}

}  // namespace

int main(int argc, char** argv) {
  quarn_inspect::prepareStandardStreams();
  quarn_inspect::Utf8CommandLine commandLine(argc, argv);
  quarn_write::Options options;
  int exitCode = quarn_write::parseCommandLine(commandLine.argc(), commandLine.argv(), options);
  // kContinue is -1, so the 0 that help and version return still ends the run here.
  if (exitCode != quarn_write::kContinue) {
    return exitCode;
  }
  reportLoggedErrorsAsWarnings();
  try {
    return quarn_write::runWrite(options);
  } catch (const quarn::layout_input::Refusal& refusal) {
    // Findings are optional in a refusal; where it has them, they are printed before the reason.
    if (refusal.findings) {
      quarn_inspect::writeFindingsText(std::cerr, "quarn-write: ", *refusal.findings);
    }
    reportError(refusal.what());
    return quarn_write::kExitRefused;
  } catch (const tavo::CError& error) {
    reportError(error.toString().toUTF8());
  } catch (const std::exception& error) {
    reportError(error.what());
  }
  // Both failure handlers above fall through to this return, while a refusal has already left with
  // its own code 3.
  return quarn_write::kExitError;
}
