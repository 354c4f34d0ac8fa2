// One run of the tool: what the command line asks for, read and written to standard output.
#pragma once

#include "command_line.h"

namespace quarn_inspect {

// Reads what options ask for and writes its report; returns the exit code of a run that read it. Throws
// tavo::CError when it cannot be read or the report cannot be written.
int inspect(const Options& options);

}  // namespace quarn_inspect
