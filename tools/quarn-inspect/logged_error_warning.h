// The warning line for an error the library logs and goes on without.
#pragma once

#include <tavo/errors.h>
#include <tavo/string.h>

#include <string>

namespace quarn_inspect {

// An error about a volume (one whose "path" is a volume name, as when a volume vanishes while a layout is read)
// names the volume and its host device and ends with the error's own text: "the volume \\?\Volume{...}\ (/dev/loop3)
// could not be read: No such file or directory"; what was read before it is still shown. Any other error
// is the library's message, then the error. One line, made safe for a terminal, without the tool's prefix.
std::string loggedErrorWarning(const tavo::CError& error, const tavo::String& message);

}  // namespace quarn_inspect
