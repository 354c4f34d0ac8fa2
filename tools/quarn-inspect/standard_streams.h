// Standard output and standard error as the tool writes them: UTF-8 bytes, lines ended by LF alone.
#pragma once

namespace quarn_inspect {

// Makes what the tool writes reach a file or pipe byte for byte and show right in a console; called once, before
// anything is written.
void prepareStandardStreams();

}  // namespace quarn_inspect
