// The JSON values the documents share, and their text.
#pragma once

#include <quarn/extents.h>

#include <nlohmann/json.hpp>

#include <string>

namespace quarn::documents {

// Keys keep the order they are set in, which scripts reading a document by place rely on.
using Json = nlohmann::ordered_json;

// Every document's "schema_version", its last key: one number for all of the documents, raised whenever
// any of them gains a field, so that a script can tell which fields it may expect.
constexpr int kSchemaVersion = 1;

// Compact text; bytes that are not UTF-8 (a path given in another encoding) become U+FFFD, never an error.
std::string dumped(const Json& value);

// {"length", "block_size"}, or null without a geometry.
Json geometryJson(const tavo::P<quarn::CDiskGeometry>& geometry);

}  // namespace quarn::documents
