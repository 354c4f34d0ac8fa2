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

// The characters of East Asian width Wide or Fullwidth, in the blocks where names are written.
constexpr CodePointRange kWideCharacters[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x3096},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F265},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// The combining marks that take no column of their own: the general-purpose blocks, the Hangul vowels and finals
// that join a leading consonant, the kana sound marks and the variation selectors.
constexpr CodePointRange kZeroWidthCharacters[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
};

template <std::size_t N>
bool isIn(const CodePointRange (&ranges)[N], char32_t codePoint) {
  for (const CodePointRange& range : ranges) {
    if (codePoint >= range.first && codePoint <= range.last) {
      return true;
    }
  }
  return false;
}

std::size_t columnsOfCharacter(char32_t codePoint) {
  if (codePoint < 0x0300) {
    return 1;
  }
  if (isIn(kZeroWidthCharacters, codePoint)) {
    return 0;
  }
  return isIn(kWideCharacters, codePoint) ? 2 : 1;
}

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

namespace {

}  // namespace

CharacterStep characterStepAt(const std::string& text, std::size_t offset) {
  DecodedCharacter decoded = decodeUtf8At(text, offset);
  return decoded.byteCount == 0 ? CharacterStep{1, 1}
                                : CharacterStep{decoded.byteCount, columnsOfCharacter(decoded.codePoint)};
}

std::size_t displayWidth(const std::string& text) {
  if (isPrintableASCII(text)) {
    return text.size();
  }
  std::size_t columns = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    CharacterStep step = characterStepAt(text, offset);
    columns += step.columns;
    offset += step.byteCount;
  }
  return columns;
}

std::string cutToWidth(const std::string& text, std::size_t width) {
  if (displayWidth(text) <= width) {
    return text;
  }
  if (width == 0) {
    return std::string();
  }
  // The characters that fit before the ellipsis's one column.
  std::size_t columns = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    CharacterStep step = characterStepAt(text, offset);
    if (columns + step.columns > width - 1) {
      break;
    }
    columns += step.columns;
    offset += step.byteCount;
  }
  return text.substr(0, offset) + "\u2026";
}

std::string onOneLine(std::string text) {
  for (char& character : text) {
    if (character == '\n' || character == '\r') {
      character = ' ';
    }
  }
  return text;
}

}  // namespace quarn_inspect
