// Shows tavo strings as their text in test failure messages.
#pragma once

#include <tavo/string.h>

#include <ostream>

namespace tavo {

inline void PrintTo(const String& text, std::ostream* out) { *out << '"' << text.toUTF8() << '"'; }

}  // namespace tavo
