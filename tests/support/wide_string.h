// Text between tavo::String and the WCHAR text of the Win32 calls, for tests that hand names to the simulated
// devices and compare what the calls give back.
#pragma once

#include <tavo/string.h>

#include <winapi/winapi.h>

#include <string>

namespace quarn_test {

inline WideString wideString(const tavo::String& text) { return toWideString(text.toUTF16()); }

inline tavo::String stringOf(const WCHAR* text, std::size_t length) {
  std::u16string units = toU16String(text, length);
  return tavo::String::fromUTF16(units.data(), units.size());
}

inline tavo::String stringOf(const WideString& text) { return stringOf(text.data(), text.size()); }

inline tavo::String stringOf(const WCHAR* text) { return stringOf(text, std::char_traits<WCHAR>::length(text)); }

}  // namespace quarn_test
