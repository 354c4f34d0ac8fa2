// The tool's type names from the library's tables, kept once looked up so that the text outlives the call.
#include "kept_type_names.h"

#include <quarn/type_names.h>

#include <tavo/errors.h>
#include <tavo/unique_id.h>

#include <map>

namespace quarn_inspect {
namespace {

// A type is looked up in the library once and its name kept; only names found are kept, so a map holds at most the
// library's table, and a type no tool names is looked up each time it is shown.
template <class Key, class LookUp>
const char* keptName(std::map<Key, std::string>& kept, const Key& key, LookUp lookUp) {
  auto found = kept.find(key);
  if (found != kept.end()) {
    return found->second.c_str();
  }
  tavo::String name = lookUp();
  if (name.isEmpty()) {
    return nullptr;
  }
  return kept.emplace(key, name.toUTF8()).first->second.c_str();
}

}  // namespace

const char* mbrTypeName(unsigned char mbrType) {
  static std::map<unsigned char, std::string> kept;
  return keptName(kept, mbrType, [mbrType]() { return quarn::getMBRTypeName(mbrType); });
}

const char* gptTypeName(const std::string& guidText) {
  static std::map<std::string, std::string> kept;
  return keptName(kept, guidText, [&guidText]() {
    try {
      return quarn::getGPTTypeName(tavo::CUniqueID::fromString(guidText));
    } catch (const tavo::CError&) {
      return tavo::String();
    }
  });
}

}  // namespace quarn_inspect
