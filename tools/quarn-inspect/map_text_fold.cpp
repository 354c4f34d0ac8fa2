// Folding the map's lines: widths by character, as the table measures them, breaks at spaces.
#include "map_text_fold.h"

#include "terminal_text.h"

#include <algorithm>

namespace quarn_inspect {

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
      CharacterStep character = characterStepAt(text, offset);
      // A character that does not fit ends the line at its last spaces, or else before the character; a line
      // takes at least one character, so that each line makes progress.
      if (cells + character.columns > width && line.size() > prefixLength) {
        if (breakLength != std::string::npos) {
          line.resize(breakLength);
          offset = resumeOffset;
        }
        break;
      }
      line.append(text, offset, character.byteCount);
      cells += character.columns;
      offset += character.byteCount;
    }
    lines.push_back(line);
  } while (offset < text.size());
  return lines;
}

}  // namespace quarn_inspect
