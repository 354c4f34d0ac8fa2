// UTF-8 to UTF-16, with U+FFFD for every byte that starts no valid sequence.
#include "linux/host_text.h"

namespace quarn_winapi {
namespace host {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of the sequence at text[i], and its length in length; 0 length when it is invalid.
char32_t decodeAt(const std::string& text, std::size_t i, std::size_t& length) {
  auto byte = static_cast<unsigned char>(text[i]);
  length = 0;
  std::size_t count = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
  if (count == 0 || i + count > text.size()) {
    return 0;
  }
  char32_t codePoint = count == 1 ? byte : byte & (0x7F >> count);
  for (std::size_t k = 1; k < count; ++k) {
    auto next = static_cast<unsigned char>(text[i + k]);
    if (!isContinuation(next)) {
      return 0;
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[count] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
    return 0;
  }
  length = count;
  return codePoint;
}

}  // namespace

std::u16string utf8ToUtf16(const std::string& utf8) {
  std::u16string text;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t length = 0;
    char32_t codePoint = decodeAt(utf8, i, length);
    if (length == 0) {
      text += kReplacement;
      ++i;
      continue;
    }
    if (codePoint >= 0x10000) {
      text += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      text += static_cast<char16_t>(codePoint);
    }
    i += length;
  }
  return text;
}

}  // namespace host
}  // namespace quarn_winapi
