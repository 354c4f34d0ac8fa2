// docs/json.md read once, and a document's keys looked up in it.
#include "json_documentation.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tool_test {
namespace {

// Walks a JSON value recursively and searches the documentation's text for each object key. The
// text loads at the first lookup and is shared by later ones; if the file cannot be opened, the
// throw leaves the static uninitialised, so the next call tries again.
const std::string& documentation() {
  static const std::string text = [] {
    std::ifstream file(QUARN_DOCS_DIR "/json.md");
    if (!file) {
      throw std::runtime_error("cannot read " QUARN_DOCS_DIR "/json.md");
    }
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }();
  return text;
}

void collectUndocumented(const nlohmann::ordered_json& value, std::vector<std::string>& keys) {
  if (value.is_object()) {
    for (const auto& item : value.items()) {
      // The backquotes force a whole-name match: `block_size` in the text does not document a key
      // "size".
      if (documentation().find("`" + item.key() + "`") == std::string::npos &&
          std::find(keys.begin(), keys.end(), item.key()) == keys.end()) {
        keys.push_back(item.key());
      }
      // Descends even below a documented or already listed key, as its value may hold undocumented
      // ones.
      collectUndocumented(item.value(), keys);
    }
  } else if (value.is_array()) {
    for (const nlohmann::ordered_json& element : value) {
      collectUndocumented(element, keys);
    }
  }
}

}  // namespace

std::vector<std::string> undocumentedKeys(const nlohmann::ordered_json& doc) {
  std::vector<std::string> keys;
  collectUndocumented(doc, keys);
  return keys;
}

}  // namespace tool_test
