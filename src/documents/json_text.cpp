// The shared JSON values, through nlohmann::json.
#include "json_text.h"

namespace quarn::documents {

// Turns JSON values into text on a single line, since an indent of -1 adds no line breaks, and
// builds the geometry value.
std::string dumped(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json geometryJson(const tavo::P<quarn::CDiskGeometry>& geometry) {
  if (!geometry) {
    return nullptr;
  }
  Json json;
  json["length"] = geometry->getLength();
  json["block_size"] = geometry->getBlockSize();
  return json;
}

}  // namespace quarn::documents
