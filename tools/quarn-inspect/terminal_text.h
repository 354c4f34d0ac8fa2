// Text from a disk or a command line made safe for a terminal, and by the same rule for the SVG map: nothing in it
// may move the cursor, reorder what follows or start an escape sequence.
#pragma once

#include <cstddef>
#include <string>

namespace quarn_inspect {

// One character of text at offset: its code point and byte count, or byteCount 0 when the bytes there are not
// UTF-8 (a stray continuation byte, a truncated or overlong sequence, a surrogate, beyond U+10FFFF).
struct DecodedCharacter {
  char32_t codePoint;
  std::size_t byteCount;
};

DecodedCharacter decodeUtf8At(const std::string& text, std::size_t offset);

// For table cells: every control character (C0, DEL, C1), format character (bidirectional controls, zero-width
// ones) and line or paragraph separator becomes "?", and so does each byte that is not UTF-8.
std::string shownInTable(const std::string& utf8);

// For paths and messages: the same characters written as escapes ("\n", "\x1b", "\u202e"), and each byte that is
// not UTF-8 as "\xNN", so that what is shown tells which bytes were there.
std::string escapedForTerminal(const std::string& text);
// The text on one line, each line break a blank: a system message may carry line breaks of its own.
std::string onOneLine(std::string text);

// The columns a terminal gives text: two for each wide character of the East Asian scripts (CJK ideographs, kana,
// Hangul, fullwidth forms, wide emoji), none for a combining mark, one for any other character and for each byte
// that is not UTF-8.
// One step of a walk by characters at offset: its bytes and its columns, by displayWidth's rule; a byte that is
// not UTF-8 is one of each.
struct CharacterStep {
  std::size_t byteCount;
  std::size_t columns;
};
CharacterStep characterStepAt(const std::string& text, std::size_t offset);
std::size_t displayWidth(const std::string& text);

// The text cut to at most width columns, its last column "\u2026" where anything was cut; never a wide character
// split or a UTF-8 sequence broken.
std::string cutToWidth(const std::string& text, std::size_t width);

}  // namespace quarn_inspect
