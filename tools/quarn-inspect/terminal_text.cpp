// Classifies each UTF-8 character of a text as safe for a terminal or not, and shows the unsafe ones.
#include "terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace quarn_inspect {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The format characters (general category Cf) with the line and paragraph separators: they reorder text on screen
// (U+202E shows "\u202egnp.exe" as "exe.png"), hide in it or break a line.
constexpr CodePointRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool isUnsafe(char32_t codePoint) {
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
    return true;
  }
  // The ranges are in order, so a code point below the first lies in none.
  if (codePoint < kFormatCharacters[0].first) {
    return false;
  }
  for (const CodePointRange& range : kFormatCharacters) {
    if (codePoint >= range.first && codePoint <= range.last) {
      return true;
    }
  }
  return false;
}

// Printable ASCII only, as names, numbers and GUIDs mostly are: such a text is shown as it is.
bool isPrintableASCII(const std::string& text) {
  for (char byte : text) {
    if (byte < 0x20 || byte > 0x7E) {
      return false;
    }
  }
  return true;
}

}  // namespace

DecodedCharacter decodeUtf8At(const std::string& text, std::size_t offset) {
  unsigned char lead = static_cast<unsigned char>(text[offset]);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t byteCount = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (byteCount == 0 || lead > 0xF4 || text.size() - offset < byteCount) {
    return {0, 0};
  }
  char32_t codePoint = lead & (0x7F >> byteCount);
  for (std::size_t i = 1; i < byteCount; ++i) {
    unsigned char next = static_cast<unsigned char>(text[offset + i]);
    if ((next & 0xC0) != 0x80) {
      return {0, 0};
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[byteCount] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return {0, 0};
  }
  return {codePoint, byteCount};
}

namespace {

std::string escapeOf(const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The short escapes that everyone reads at sight; every other unsafe character by its number.
std::string escapeOfCodePoint(char32_t codePoint) {
  switch (codePoint) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      return escapeOf(codePoint < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(codePoint));
  }
}

}  // namespace

std::string shownInTable(const std::string& utf8) {
  if (isPrintableASCII(utf8)) {
    return utf8;
  }
  std::string shown;
  for (std::size_t offset = 0; offset < utf8.size();) {
    DecodedCharacter decoded = decodeUtf8At(utf8, offset);
    if (decoded.byteCount == 0 || isUnsafe(decoded.codePoint)) {
      shown += '?';
      offset += decoded.byteCount == 0 ? 1 : decoded.byteCount;
    } else {
      shown.append(utf8, offset, decoded.byteCount);
      offset += decoded.byteCount;
    }
  }
  return shown;
}

std::string escapedForTerminal(const std::string& text) {
  if (isPrintableASCII(text)) {
    return text;
  }
  std::string shown;
  for (std::size_t offset = 0; offset < text.size();) {
    DecodedCharacter decoded = decodeUtf8At(text, offset);
    if (decoded.byteCount == 0) {
      shown += escapeOf("\\x%02x", static_cast<unsigned char>(text[offset]));
      offset += 1;
    } else if (isUnsafe(decoded.codePoint)) {
      shown += escapeOfCodePoint(decoded.codePoint);
      offset += decoded.byteCount;
    } else {
      shown.append(text, offset, decoded.byteCount);
      offset += decoded.byteCount;
    }
  }
  return shown;
}

}  // namespace quarn_inspect
