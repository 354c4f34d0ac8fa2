// Paths from the command line as the library's text.
#include "path_text.h"

namespace quarn_inspect {

tavo::String toTavoString(const std::string& text) {
  wxString converted = wxString::FromUTF8(text.data(), text.size());
  return converted.empty() && !text.empty() ? tavo::String(text.c_str()) : tavo::String(converted);
}

}  // namespace quarn_inspect
