// Choosing the input's parser by its first character.
#include "layout_input.h"

#include "layout_document.h"
#include "sfdisk_dump.h"

#include <tavo/errors.h>

namespace quarn::layout_input {

// Looks past leading white space for the character that decides the form, then hands the whole
// text to one of two parsers. The size bound is tested before the text is scanned or parsed.
LayoutScript parseLayoutText(const std::string& text) {
  if (text.size() > kMaxInputBytes) {
    throw tavo::CError("the layout input is larger than " + std::to_string(kMaxInputBytes) + " bytes");
  }
  std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    throw tavo::CError("the layout input is empty");
  }
  return text[first] == '{' ? parseLayoutDocument(text) : parseSfdiskDump(text);
}

}  // namespace quarn::layout_input
