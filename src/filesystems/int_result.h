// The int results of the file system headers: refused, never cut, when a header's value does not fit in one.
#pragma once

#include <tavo/errors.h>
#include <tavo/string.h>

#include <cstdint>
#include <limits>

namespace quarn {

inline int toIntResult(const char* className, std::uint64_t value, const char* getterName) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
    throw tavo::CError(tavo::String("Error: ") + className + "::" + getterName + ": the value " +
                       tavo::String::fromUInt64(value) + " does not fit in a 32-bit int");
  }
  return static_cast<int>(value);
}

}  // namespace quarn
