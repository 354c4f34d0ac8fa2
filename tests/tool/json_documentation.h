// The keys of a JSON document that docs/json.md does not list.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tool_test {

// Each key of doc, at any depth, that docs/json.md does not name as `key`, once, in the order first met.
std::vector<std::string> undocumentedKeys(const nlohmann::ordered_json& doc);

}  // namespace tool_test
