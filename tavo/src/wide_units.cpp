// Wide text read out of the buffers that the Win32 calls fill, never past their ends.
#include "wide_units.h"

#include <algorithm>

namespace tavo {
namespace detail {

String CWideBuffer::getText() const {
  auto end = std::find(units.begin(), units.end(), WCHAR(0));
  std::u16string text = toU16String(units.data(), static_cast<std::size_t>(end - units.begin()));
  return String::fromUTF16(text.data(), text.size());
}

std::vector<String> CWideBuffer::getList() const {
  std::vector<String> entries;
  auto end = units.end();
  for (auto entry = units.begin(); entry != end;) {
    auto terminator = std::find(entry, end, WCHAR(0));
    if (terminator == entry || terminator == end) {
      break;
    }
    std::u16string text = toU16String(&*entry, static_cast<std::size_t>(terminator - entry));
    entries.push_back(String::fromUTF16(text.data(), text.size()));
    entry = terminator + 1;
  }
  return entries;
}

}  // namespace detail
}  // namespace tavo
