// UTF-16 to UTF-8 for host paths, with the bytes tavo keeps of paths that are not UTF-8, and ASCII case folding.
#include "wide_text.h"

namespace quarn_winapi {
namespace detail {
namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// tavo keeps a byte of a host path that is not UTF-8 as the lone surrogate U+DC00 + byte; it is that byte again.
constexpr char32_t kEscapedByteBase = 0xDC00;
bool isEscapedByte(char32_t unit) { return unit >= kEscapedByteBase + 0x80 && unit <= kEscapedByteBase + 0xFF; }

void appendUtf8(char32_t codePoint, std::string& utf8) {
  if (codePoint < 0x80) {
    utf8 += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    utf8 += static_cast<char>(0xC0 | (codePoint >> 6));
    utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (codePoint >> 12));
    utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (codePoint >> 18));
    utf8 += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

bool utf16ToUtf8(const std::u16string& text, std::string& utf8) {
  utf8.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      char32_t low = text[++i];
      appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), utf8);
    } else if (isEscapedByte(unit)) {
      utf8 += static_cast<char>(unit - kEscapedByteBase);
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      return false;
    } else {
      appendUtf8(unit, utf8);
    }
  }
  return true;
}

std::u16string asciiLower(const std::u16string& text) {
  std::u16string lower(text);
  for (char16_t& unit : lower) {
    if (unit >= u'A' && unit <= u'Z') {
      unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
  }
  return lower;
}

}  // namespace detail
}  // namespace quarn_winapi
