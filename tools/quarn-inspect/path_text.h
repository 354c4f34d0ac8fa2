// Paths from the command line as the library's text.
#pragma once

#include <tavo/string.h>

#include <string>

namespace quarn_inspect {

// Paths arrive as UTF-8; bytes that are not UTF-8 are left to the library's own conversion.
tavo::String toTavoString(const std::string& text);

}  // namespace quarn_inspect
