// Wide text at the Win32 calls: a string as a call's argument, and the text a call leaves in a buffer.
#pragma once

#include <tavo/string.h>

#include <winapi/winapi.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tavo {
namespace detail {

// A string's UTF-16 units, NUL-terminated, for an LPCWSTR argument; lives as long as the object.
class CWideArgument {
 public:
  explicit CWideArgument(const String& text) : units(toWideString(text.toUTF16())) {}
  LPCWSTR get() const { return units.c_str(); }

 private:
  WideString units;
};

// A zeroed buffer of WCHARs for a call to fill; whatever the call leaves there is read without passing its end.
class CWideBuffer {
 public:
  explicit CWideBuffer(std::size_t unitCount) : units(unitCount, WCHAR(0)) {}
  LPWSTR data() { return units.data(); }
  DWORD getCapacity() const { return static_cast<DWORD>(units.size()); }
  // The text up to the first NUL, or up to the end of the buffer.
  String getText() const;
  // The NUL-terminated entries of a list that ends in an empty one; an entry that the buffer ends in the middle
  // of is not taken.
  std::vector<String> getList() const;

 private:
  std::vector<WCHAR> units;
};

}  // namespace detail
}  // namespace tavo
