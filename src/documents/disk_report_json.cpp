// The disk's JSON document. It is written extent by extent, so that a table of many thousand entries never
// stands in memory a second time as JSON values; only the extents themselves are held, to be put in block order.
#include "disk_report_json.h"

#include "block_zero_view.h"
#include "extended_partition.h"
#include "findings_json.h"
#include "gpt_attributes.h"
#include "json_text.h"
#include "report_extents.h"
#include "volume_device.h"

#include <quarn/partitions.h>
#include <quarn/type_names.h>

#include <algorithm>
#include <vector>

namespace quarn::documents {
namespace {

const char* kindName(quarn::CDiskExtent::ExtentType type) {
  switch (type) {
    case quarn::CDiskExtent::EXTENT_PARTITION_TABLE:
      return "partition_table";
    case quarn::CDiskExtent::EXTENT_PARTITION:
      return "partition";
    case quarn::CDiskExtent::EXTENT_VOLUME:
      return "volume";
  }
  return "unknown";
}

// A type no tool names has null for its name.
Json nameOrNull(const tavo::String& name) {
  return name.isEmpty() ? Json() : Json(name.toUTF8());
}

// The fields a partition had before the entry number, type names, GPT entry GUID and GPT attribute names come
// last, in that order, so that a script reading the earlier ones by place still finds them.
void addPartitionFields(Json& json, const tavo::P<quarn::CDiskExtent>& extent, const quarn::CPartition& partition) {
  json["format"] = partition.getPartitionFormat() == quarn::CPartition::FORMAT_MBR ? "mbr" : "gpt";
  json["hidden"] = partition.isHidden();
  json["container"] = isExtendedPartition(partition);
  json["os_display_name"] = partition.getOSDisplayName().toUTF8();
  json["volume_file_system"] = partition.getVolumeFileSystem().toUTF8();
  json["volume_label"] = partition.getVolumeLabel().toUTF8();
  json["volume_serial_number"] = partition.getVolumeSerialNumber().toUTF8();
  if (tavo::P<quarn::CMBRPartition> mbr = extent.cast<quarn::CMBRPartition>()) {
    json["mbr_type"] = mbr->getMBRType();
    json["boot"] = mbr->isBootPartition();
    json["entry"] = partition.getEntryNumber();
    json["mbr_type_name"] = nameOrNull(quarn::getMBRTypeName(mbr->getMBRType()));
  } else if (tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>()) {
    json["gpt_type"] = gpt->getGPTType().toString().toUTF8();
    json["gpt_name"] = gpt->getGPTName().toUTF8();
    json["gpt_flags"] = gpt->getGPTFlags();
    json["entry"] = partition.getEntryNumber();
    json["gpt_type_name"] = nameOrNull(quarn::getGPTTypeName(gpt->getGPTType()));
    json["gpt_id"] = gpt->getGPTID().toString().toUTF8();
    json["gpt_attributes"] = gptAttributeList(*gpt);
  }
}

// What the probe found, last of a partition's fields: null where it was not asked or did not read the partition.
void addContentFields(Json& json, const PartitionContent* content) {
  json["file_system"] = content != nullptr ? Json(content->fileSystem) : Json();
  json["label"] = content != nullptr ? Json(content->label) : Json();
  json["uuid"] = content != nullptr ? Json(content->uuid) : Json();
  json["signatures"] = content != nullptr ? Json(content->signatures) : Json();
}

// fromSystem: the system's reader, whose partitions also carry their volume's host device path.
Json extentJson(const ReportExtent& shown, bool fromSystem, const PartitionContents* contents) {
  const tavo::P<quarn::CDiskExtent>& extent = shown.extent;
  Json json;
  json["kind"] = shown.role == ExtentRole::Free ? "free" : kindName(extent->getExtentType());
  json["start"] = extent->getStart();
  json["length"] = extent->getLength();
  json["block_size"] = extent->getBlockSize();
  // Added after the fields every extent had: whether a table-structure extent holds a structure or only blocks
  // among the first 63 that nothing claims.
  if (shown.role != ExtentRole::Free && extent->getExtentType() == quarn::CDiskExtent::EXTENT_PARTITION_TABLE) {
    json["role"] = shown.role == ExtentRole::Unclaimed ? "unclaimed" : "structure";
  }
  if (tavo::P<quarn::CPartition> partition = extent.cast<quarn::CPartition>()) {
    addPartitionFields(json, extent, *partition);
    if (fromSystem) {
      json["device"] = hostDeviceOfVolumeAt(partition->getOSDisplayName());
    }
    addContentFields(json, contentOf(contents, *extent));
  }
  return json;
}

Json defaultJson(const tavo::P<quarn::CPartitionTable>& table) {
  if (!table) {
    return nullptr;
  }
  return table->getType() == quarn::CPartitionTable::TYPE_GPT ? "gpt" : "mbr";
}

// The shape a restore writes the GPT again with.
Json gptHeaderJson(const quarn::CGPTHeader& header) {
  Json json;
  json["entry_count"] = header.getEntryCount();
  json["entry_size"] = header.getEntrySize();
  json["first_usable_block"] = header.getFirstUsableLBA();
  json["last_usable_block"] = header.getLastUsableLBA();
  return json;
}

// The extents by their first block. Of two that start together the longer comes first, since it holds the other
// (an extended partition and the extended boot record at its start); equal ones keep the table's order.
std::vector<ReportExtent> byStart(std::vector<ReportExtent> extents) {
  std::stable_sort(extents.begin(), extents.end(), [](const ReportExtent& left, const ReportExtent& right) {
    if (left.extent->getStart() != right.extent->getStart()) {
      return left.extent->getStart() < right.extent->getStart();
    }
    return left.extent->getLength() > right.extent->getLength();
  });
  return extents;
}

// null, or {idKey: the disk signature text, "extents": [...]} with one extent a line, by start, the free runs of
// freeWithin among them, and a GPT's "header" where one is given.
void writeTable(std::ostream& out, const char* idKey, const tavo::P<quarn::CPartitionTable>& table,
                bool fromSystem, const PartitionContents* contents, const quarn::CDiskGeometry* freeWithin,
                const quarn::CGPTHeader* header = nullptr) {
  if (!table) {
    out << "null";
    return;
  }
  out << '{' << dumped(idKey) << ':' << dumped(table->getDiskSignatureString().toUTF8()) << ",\"extents\":[";
  const char* separator = "\n";
  for (const ReportExtent& extent : byStart(reportExtents(table, fromSystem, freeWithin))) {
    out << separator << dumped(extentJson(extent, fromSystem, contents));
    separator = ",\n";
  }
  out << ']';
  if (header != nullptr) {
    out << ",\n\"header\":" << dumped(gptHeaderJson(*header));
  }
  out << '}';
}

}  // namespace

void writeDiskJson(std::ostream& out, const std::string& path, const DiskSource& source,
                   quarn::IPartitionTableReader& reader, const quarn::LayoutFindings& findings) {
  bool fromSystem = source.isFromSystem();
  out << "{\"path\":" << dumped(path) << ",\"reader\":" << dumped(source.readerName);
  if (fromSystem) {
    out << ",\"drive\":" << dumped(source.drivePath) << ",\"device\":" << dumped(source.driveDevice);
  }
  out << ",\"geometry\":" << dumped(geometryJson(reader.getDiskGeometry()))
      << ",\"default\":" << dumped(defaultJson(reader.getDefaultTable())) << ",\n\"mbr\":";
  writeTable(out, "signature", reader.getMBRTable(), fromSystem, source.contents,
             freeRunsOf(reader, reader.getMBRTable()));
  out << ",\n\"gpt\":";
  writeTable(out, "disk_id", reader.getGPTTable(), fromSystem, source.contents,
             freeRunsOf(reader, reader.getGPTTable()), source.gptHeader.get());
  out << ",\n\"findings\":";
  writeFindingsJson(out, findings);
  // Added last, so that the fields before keep their places.
  out << ",\n\"block0\":" << dumped(blockZeroKind(reader, source)) << ",\"version\":" << dumped(QUARN_VERSION_STRING)
      << ",\"schema_version\":" << kSchemaVersion << "}\n";
}

}  // namespace quarn::documents
