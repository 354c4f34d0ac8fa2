// Reading the document's fields by name, each checked for its kind and bounds before it is used.
#include "layout_document.h"

#include "script_values.h"

#include <quarn/partitions.h>

#include <tavo/errors.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quarn::layout_input {
namespace {

using Json = nlohmann::json;

// The document quarn-inspect prints is four levels deep; deeper input is refused before the parser sees it.
constexpr int kMaxNesting = 16;

[[noreturn]] void refuse(const std::string& what) {
  throw tavo::CError("the document " + what);
}

void requireShallow(const std::string& text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char character = text[i];
    if (inString) {
      i += character == '\\' ? 1 : 0;
      inString = character != '"';
    } else if (character == '"') {
      inString = true;
    } else if (character == '{' || character == '[') {
      if (++depth > kMaxNesting) {
        refuse("nests deeper than " + std::to_string(kMaxNesting) + " levels");
      }
    } else if (character == '}' || character == ']') {
      --depth;
    }
  }
}

const Json& member(const Json& object, const char* key, const std::string& where) {
  if (!object.is_object() || !object.contains(key)) {
    refuse(where + " has no " + key);
  }
  return object[key];
}

std::uint64_t number(const Json& object, const char* key, const std::string& where, std::uint64_t max) {
  const Json& value = member(object, key, where);
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
    refuse(where + "'s " + key + " is not a number from 0 to " + std::to_string(max));
  }
  return value.get<std::uint64_t>();
}

std::string text(const Json& object, const char* key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (!value.is_string()) {
    refuse(where + "'s " + key + " is not a string");
  }
  return value.get<std::string>();
}

bool flag(const Json& object, const char* key, const std::string& where) {
  const Json& value = member(object, key, where);
  if (!value.is_boolean()) {
    refuse(where + "'s " + key + " is not true or false");
  }
  return value.get<bool>();
}

// Values that the field parsers judge: their complaint names the document's place.
template <class Parse>
auto parsedAt(const std::string& where, Parse parse) {
  try {
    return parse();
  } catch (const std::invalid_argument& error) {
    refuse(where + ": " + error.what());
  }
}

ScriptPartition gptPartition(const Json& extent, const std::string& where) {
  ScriptPartition partition;
  partition.entry = static_cast<unsigned>(number(extent, "entry", where, kMaxEntryCount));
  partition.start = number(extent, "start", where, UINT64_MAX);
  partition.size = number(extent, "length", where, UINT64_MAX);
  partition.gptType = parsedAt(where, [&] { return parseGUID(text(extent, "gpt_type", where), "gpt_type"); });
  partition.gptID = parsedAt(where, [&] { return parseGUID(text(extent, "gpt_id", where), "gpt_id"); });
  partition.name = text(extent, "gpt_name", where);
  if (partition.name.size() > kMaxNameBytes) {
    refuse(where + "'s gpt_name is longer than " + std::to_string(kMaxNameBytes) + " bytes");
  }
  partition.attributes = number(extent, "gpt_flags", where, UINT64_MAX);
  return partition;
}

ScriptPartition mbrPartition(const Json& extent, const std::string& where) {
  ScriptPartition partition;
  partition.entry = static_cast<unsigned>(number(extent, "entry", where, kMaxPartitions));
  partition.start = number(extent, "start", where, UINT64_MAX);
  partition.size = number(extent, "length", where, UINT64_MAX);
  partition.mbrType = static_cast<unsigned char>(number(extent, "mbr_type", where, 0xFF));
  partition.boot = flag(extent, "boot", where);
  return partition;
}

std::vector<ScriptPartition> partitionsOf(const Json& table, const char* name, LayoutLabel label) {
  const Json& extents = member(table, "extents", std::string("'s ") + name + " table");
  if (!extents.is_array() || extents.size() > 2 * kMaxPartitions) {
    refuse(std::string("'s ") + name + " extents are not a list of at most " + std::to_string(2 * kMaxPartitions));
  }
  std::vector<ScriptPartition> partitions;
  for (std::size_t i = 0; i < extents.size(); ++i) {
    std::string where = std::string("'s ") + name + " extent " + std::to_string(i + 1);
    if (text(extents[i], "kind", where) != "partition") {
      continue;
    }
    partitions.push_back(label == LayoutLabel::GPT ? gptPartition(extents[i], where) : mbrPartition(extents[i], where));
  }
  return partitions;
}

// The raw reader lists an MBR's four slots and nothing of an extended partition's chain.
void refuseLostLogicalPartitions(const Json& document, const std::vector<ScriptPartition>& partitions) {
  if (text(document, "reader", "") != "raw") {
    return;
  }
  for (const ScriptPartition& partition : partitions) {
    if (quarn::CMBRPartition::isExtendedMBRType(partition.mbrType)) {
      throw tavo::CError("the document lists extended partition " + std::to_string(partition.entry) +
                         " without its logical partitions: dump the disk with quarn-inspect --os --json");
    }
  }
}

quarn::GPTShape shapeOf(const Json& table) {
  quarn::GPTShape shape;
  if (!table.contains("header")) {
    return shape;
  }
  const Json& header = table["header"];
  shape.entryCount = static_cast<std::uint32_t>(number(header, "entry_count", "'s gpt header", kMaxEntryCount));
  shape.entrySize = static_cast<std::uint32_t>(number(header, "entry_size", "'s gpt header", kMaxEntrySize));
  shape.firstUsableBlock = number(header, "first_usable_block", "'s gpt header", UINT64_MAX);
  // The last usable block follows the target's end; the value is only checked.
  number(header, "last_usable_block", "'s gpt header", UINT64_MAX);
  return shape;
}

LayoutScript scriptOf(const Json& document) {
  LayoutScript script;
  script.blockSize = number(member(document, "geometry", ""), "block_size", "'s geometry", 65536);
  const Json& chosen = member(document, "default", "");
  if (chosen == "gpt") {
    const Json& gpt = member(document, "gpt", "");
    script.label = LayoutLabel::GPT;
    script.diskID = parsedAt("'s gpt table", [&] { return parseGUID(text(gpt, "disk_id", "'s gpt table"), "disk_id"); });
    script.shape = shapeOf(gpt);
    script.partitions = partitionsOf(gpt, "gpt", LayoutLabel::GPT);
    const Json& mbr = member(document, "mbr", "");
    if (!mbr.is_null()) {
      script.signature = parsedAt("'s mbr table", [&] { return parseSignature(text(mbr, "signature", "'s mbr table")); });
      script.hybrid = partitionsOf(mbr, "mbr", LayoutLabel::MBR);
    }
  } else if (chosen == "mbr") {
    const Json& mbr = member(document, "mbr", "");
    script.label = LayoutLabel::MBR;
    script.signature = parsedAt("'s mbr table", [&] { return parseSignature(text(mbr, "signature", "'s mbr table")); });
    script.partitions = partitionsOf(mbr, "mbr", LayoutLabel::MBR);
    refuseLostLogicalPartitions(document, script.partitions);
  } else {
    refuse("has no default table to write");
  }
  return script;
}

}  // namespace

LayoutScript parseLayoutDocument(const std::string& text) {
  requireShallow(text);
  Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    refuse("is not valid JSON");
  }
  if (!document.is_object()) {
    refuse("is not a JSON object");
  }
  return scriptOf(document);
}

}  // namespace quarn::layout_input
