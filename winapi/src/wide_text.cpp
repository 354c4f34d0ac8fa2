// UTF-16 to UTF-8 for host paths (with the bytes tavo keeps of paths that are not UTF-8), the host's UTF-8 text
// as UTF-16, and ASCII case folding.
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

constexpr WCHAR kReplacement = 0xFFFD;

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

bool utf16ToUtf8(const WideString& text, std::string& utf8) {
  // Most paths are ASCII, which is its own UTF-8: copied unit by unit in one pass up to the first that is not.
  utf8.resize(text.size());
  const WCHAR* units = text.data();
  char* bytes = &utf8[0];
  std::size_t ascii = 0;
  while (ascii < text.size() && units[ascii] < 0x80) {
    bytes[ascii] = static_cast<char>(units[ascii]);
    ++ascii;
  }
  utf8.resize(ascii);
  for (std::size_t i = ascii; i < text.size(); ++i) {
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

WideString utf8ToUtf16(const std::string& utf8) {
  WideString text;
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
      text += static_cast<WCHAR>(0xD800 + ((codePoint - 0x10000) >> 10));
      text += static_cast<WCHAR>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      text += static_cast<WCHAR>(codePoint);
    }
    i += length;
  }
  return text;
}

WideString asciiLower(const WideString& text) {
  WideString lower(text);
  for (WCHAR& unit : lower) {
    if (unit >= u'A' && unit <= u'Z') {
      unit = static_cast<WCHAR>(unit - u'A' + u'a');
    }
  }
  return lower;
}

}  // namespace detail
}  // namespace quarn_winapi
