// One run of quarn-write: the change the options ask for, made first over an in-memory view of the target and
// judged there, then written, or only shown with --dry-run.
#pragma once

#include "write_options.h"

namespace quarn_write {

// Returns the exit code of a run that got as far as a verdict. Throws Refusal when the layout's findings or a
// mounted volume on the target refuse the write, tavo::CError when the input or the target cannot be read or
// written; nothing is written then.
int runWrite(const Options& options);

}  // namespace quarn_write
