// Folding the map's lines: widths by character, breaks at spaces.
#include "map_text_fold.h"

#include "terminal_text.h"

#include <algorithm>

namespace quarn_inspect {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The wide and full-width characters that terminals draw two cells wide: Hangul Jamo, the CJK blocks, Hangul
// syllables, the compatibility and full-width forms, the emoji blocks and the supplementary ideographs.
constexpr CodePointRange kWideCharacters[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The combining marks that terminals draw over the character before them.
constexpr CodePointRange kCombiningMarks[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

template <std::size_t count>
bool isIn(const CodePointRange (&ranges)[count], char32_t codePoint) {
  for (const CodePointRange& range : ranges) {
    if (codePoint >= range.first && codePoint <= range.last) {
      return true;
    }
  }
  return false;
}

// One character at offset: its bytes (one where they are not UTF-8) and its cells.
struct MeasuredCharacter {
  std::size_t byteCount;
  std::size_t cells;
};

MeasuredCharacter measuredAt(const std::string& text, std::size_t offset) {
  DecodedCharacter decoded = decodeUtf8At(text, offset);
  if (decoded.byteCount == 0) {
    return {1, 1};
  }
  std::size_t cells = isIn(kWideCharacters, decoded.codePoint) ? 2 : isIn(kCombiningMarks, decoded.codePoint) ? 0 : 1;
  return {decoded.byteCount, cells};
}

}  // namespace

std::size_t cellsOf(const std::string& utf8) {
  std::size_t cells = 0;
  for (std::size_t offset = 0; offset < utf8.size();) {
    MeasuredCharacter character = measuredAt(utf8, offset);
    cells += character.cells;
    offset += character.byteCount;
  }
  return cells;
}

std::vector<std::string> foldedLines(const std::string& text, std::size_t width, std::size_t indent) {
  std::vector<std::string> lines;
  std::size_t offset = 0;
  do {
    std::string line = lines.empty() ? std::string() : std::string(indent, ' ');
    std::size_t prefixLength = line.size();
    std::size_t cells = prefixLength;
    // Where the line may end, before its last run of spaces, and where the next line then starts.
    std::size_t breakLength = std::string::npos;
    std::size_t resumeOffset = 0;
    while (offset < text.size()) {
      if (text[offset] == ' ') {
        std::size_t runEnd = std::min(text.find_first_not_of(' ', offset), text.size());
        breakLength = line.size();
        resumeOffset = runEnd;
        std::size_t spaces = runEnd - offset;
        // Spaces that end the text or fill the line end it.
        if (runEnd == text.size() || cells + spaces >= width) {
          line.resize(breakLength);
          offset = resumeOffset;
          break;
        }
        line.append(spaces, ' ');
        cells += spaces;
        offset = runEnd;
        continue;
      }
      MeasuredCharacter character = measuredAt(text, offset);
      // A character that does not fit ends the line at its last spaces, or else before the character; a line
      // takes at least one character, so that each line makes progress.
      if (cells + character.cells > width && line.size() > prefixLength) {
        if (breakLength != std::string::npos) {
          line.resize(breakLength);
          offset = resumeOffset;
        }
        break;
      }
      line.append(text, offset, character.byteCount);
      cells += character.cells;
      offset += character.byteCount;
    }
    lines.push_back(line);
  } while (offset < text.size());
  return lines;
}

}  // namespace quarn_inspect
