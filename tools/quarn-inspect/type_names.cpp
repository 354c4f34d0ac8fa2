// The tool's type names from the library's tables, kept once looked up so that the text outlives the call.
#include "type_names.h"

#include <quarn/type_names.h>

#include <tavo/errors.h>
#include <tavo/unique_id.h>

#include <map>

namespace quarn_inspect {
namespace {

// Only names found are kept, so a map holds at most the library's table.
template <class Key>
const char* keptName(std::map<Key, std::string>& kept, const Key& key, const tavo::String& name) {
  if (name.isEmpty()) {
    return nullptr;
  }
  return kept.emplace(key, name.toUTF8()).first->second.c_str();
}

}  // namespace

const char* mbrTypeName(unsigned char mbrType) {
  static std::map<unsigned char, std::string> kept;
  return keptName(kept, mbrType, quarn::getMBRTypeName(mbrType));
}

const char* gptTypeName(const std::string& guidText) {
  static std::map<std::string, std::string> kept;
  tavo::CUniqueID guid;
  try {
    guid = tavo::CUniqueID::fromString(guidText);
  } catch (const tavo::CError&) {
    return nullptr;
  }
  return keptName(kept, guidText, quarn::getGPTTypeName(guid));
}

}  // namespace quarn_inspect
