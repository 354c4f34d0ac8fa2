// The disk's text report: a row per extent of each table, in columns as wide as their widest cell.
#include "disk_report_text.h"

#include "block_zero_view.h"
#include "extended_partition.h"
#include "gpt_attributes.h"
#include "kept_type_names.h"
#include "report_columns.h"
#include "report_extents.h"
#include "terminal_text.h"
#include "text_table.h"
#include "volume_device.h"

#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn_inspect {

using namespace quarn::documents;
namespace {

using ExtentEnum = tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>>;
// A table's rows are walked twice, for the column widths and to write them; this many are kept as text between
// the walks, so that no table a hostile entry array makes of millions of entries stands in memory as text.
constexpr std::size_t kMaxKeptRows = 256;

const char* kindName(const ReportExtent& shown) {
  if (shown.role == ExtentRole::Unclaimed) {
    return "unclaimed";
  }
  if (shown.role == ExtentRole::Free) {
    return "free";
  }
  switch (shown.extent->getExtentType()) {
    case quarn::CDiskExtent::EXTENT_PARTITION_TABLE:
      return "table";
    case quarn::CDiskExtent::EXTENT_PARTITION:
      return "partition";
    case quarn::CDiskExtent::EXTENT_VOLUME:
      return "volume";
  }
  return "unknown";
}

std::string withName(std::string code, const char* name) {
  return name == nullptr ? code : code + " " + name;
}

// An MBR type byte with its name; a GPT type GUID with its name, or on a terminal (byName) the name alone where
// the type has one.
std::string typeCell(const tavo::P<quarn::CDiskExtent>& extent, bool byName) {
  if (tavo::P<quarn::CMBRPartition> mbr = extent.cast<quarn::CMBRPartition>()) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(mbr->getMBRType()));
    return withName(code, mbrTypeName(mbr->getMBRType()));
  }
  if (tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>()) {
    std::string guid = gpt->getGPTType().toString().toUTF8();
    const char* name = gptTypeName(guid);
    return byName && name != nullptr ? std::string(name) : withName(guid, name);
  }
  return std::string();
}

void addFlag(std::string& flags, const std::string& flag) {
  flags += flags.empty() ? flag : "," + flag;
}

// Each attribute bit set, by name where it has one, else as "GUID:n".
void addGPTAttributes(std::string& flags, const quarn::CGPTPartition& gpt) {
  for (const std::string& attribute : gptAttributeList(gpt)) {
    addFlag(flags, attribute);
  }
}

// An MBR entry's boot, hidden and container marks; a GPT entry's attribute bits, which alone tell whether it is
// hidden in a table (bit 0 marks a partition the platform needs, not one to hide).
std::string flagsCell(const tavo::P<quarn::CDiskExtent>& extent) {
  std::string flags;
  if (tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>()) {
    addGPTAttributes(flags, *gpt);
    return flags;
  }
  tavo::P<quarn::CMBRPartition> mbr = extent.cast<quarn::CMBRPartition>();
  if (!mbr) {
    return flags;
  }
  if (mbr->isBootPartition()) {
    addFlag(flags, "boot");
  }
  if (mbr->isHidden()) {
    addFlag(flags, "hidden");
  }
  if (mbr->isExtendedPartition()) {
    addFlag(flags, "container");
  }
  return flags;
}

std::string nameCell(const tavo::P<quarn::CDiskExtent>& extent) {
  tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>();
  return gpt ? shownInTable(gpt->getGPTName().toUTF8()) : std::string();
}

std::string entryCell(const tavo::P<quarn::CDiskExtent>& extent) {
  tavo::P<quarn::CPartition> partition = extent.cast<quarn::CPartition>();
  return partition && partition->getEntryNumber() != 0 ? decimal(partition->getEntryNumber()) : std::string();
}

std::string guidCell(const tavo::P<quarn::CDiskExtent>& extent) {
  tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>();
  return gpt ? gpt->getGPTID().toString().toUTF8() : std::string();
}

// Which columns a table has by default, and what fills them: the GPT entry's GUID, the probe's findings, the
// system's volume facts.
struct TableShape {
  bool withGUID;
  bool fromSystem;
  const PartitionContents* contents;
  // On a terminal a named GPT type is shown by its name alone.
  bool typeByName;
};

std::vector<ReportColumn> defaultColumns(const TableShape& shape) {
  std::vector<ReportColumn> columns{ReportColumn::Kind, ReportColumn::Entry, ReportColumn::Start,
                                    ReportColumn::End,  ReportColumn::Length, ReportColumn::Size,
                                    ReportColumn::Type, ReportColumn::Flags};
  if (shape.withGUID) {
    columns.push_back(ReportColumn::GUID);
  }
  columns.push_back(ReportColumn::Name);
  if (shape.fromSystem || shape.contents != nullptr) {
    columns.insert(columns.end(), {ReportColumn::FileSystem, ReportColumn::Label});
  }
  if (shape.contents != nullptr) {
    columns.push_back(ReportColumn::UUID);
  }
  if (shape.fromSystem) {
    columns.insert(columns.end(), {ReportColumn::Serial, ReportColumn::MountedAt, ReportColumn::Device});
  }
  return columns;
}

// The mounted volume's own file system and label where the system's reader found one, else what the probe read.
std::string contentCell(ReportColumn column, const tavo::P<quarn::CDiskExtent>& extent, const TableShape& shape) {
  tavo::P<quarn::CPartition> partition = extent.cast<quarn::CPartition>();
  if (shape.fromSystem && partition && !partition->getVolumeFileSystem().isEmpty()) {
    return shownInTable((column == ReportColumn::FileSystem ? partition->getVolumeFileSystem()
                                                            : partition->getVolumeLabel())
                            .toUTF8());
  }
  const PartitionContent* content = contentOf(shape.contents, *extent);
  if (content == nullptr) {
    return std::string();
  }
  return shownInTable(column == ReportColumn::FileSystem ? shownFileSystem(*content) : content->label);
}

// What only the system tells of the volume on a partition; the mount point and the device are paths, so shown
// with escapes.
std::string volumeCell(ReportColumn column, const tavo::P<quarn::CDiskExtent>& extent, const TableShape& shape) {
  tavo::P<quarn::CPartition> partition = extent.cast<quarn::CPartition>();
  if (!shape.fromSystem || !partition) {
    return std::string();
  }
  switch (column) {
    case ReportColumn::Serial:
      return shownInTable(partition->getVolumeSerialNumber().toUTF8());
    case ReportColumn::MountedAt:
      return escapedForTerminal(partition->getOSDisplayName().toUTF8());
    default:
      return escapedForTerminal(hostDeviceOfVolumeAt(partition->getOSDisplayName()));
  }
}

std::string cellOf(ReportColumn column, const ReportExtent& shown, const TableShape& shape) {
  const tavo::P<quarn::CDiskExtent>& extent = shown.extent;
  switch (column) {
    case ReportColumn::Kind:
      return kindName(shown);
    case ReportColumn::Entry:
      return entryCell(extent);
    case ReportColumn::Start:
      return decimal(extent->getStart());
    case ReportColumn::End:
      return lastBlock(extent->getStart(), extent->getLength());
    case ReportColumn::Length:
      return decimal(extent->getLength());
    case ReportColumn::Size:
      return humanSize(extent->getLength(), extent->getBlockSize());
    case ReportColumn::Type:
      return typeCell(extent, shape.typeByName);
    case ReportColumn::Flags:
      return flagsCell(extent);
    case ReportColumn::GUID:
      return guidCell(extent);
    case ReportColumn::Name:
      return nameCell(extent);
    case ReportColumn::FileSystem:
    case ReportColumn::Label:
      return contentCell(column, extent, shape);
    case ReportColumn::UUID: {
      const PartitionContent* content = contentOf(shape.contents, *extent);
      return content != nullptr ? shownInTable(content->uuid) : std::string();
    }
    case ReportColumn::Serial:
    case ReportColumn::MountedAt:
    case ReportColumn::Device:
      return volumeCell(column, extent, shape);
  }
  return std::string();
}

Row rowOf(const ReportExtent& shown, const std::vector<ReportColumn>& columns, const TableShape& shape) {
  Row row;
  row.reserve(columns.size());
  for (ReportColumn column : columns) {
    row.push_back(cellOf(column, shown, shape));
  }
  return row;
}

std::vector<Column> headingsOf(const std::vector<ReportColumn>& columns) {
  std::vector<Column> headings;
  for (ReportColumn column : columns) {
    headings.push_back(columnOf(column));
  }
  return headings;
}

// The places of wanted among columns, in the order of wanted.
std::vector<std::size_t> placesOf(const std::vector<ReportColumn>& columns, const std::vector<ReportColumn>& wanted) {
  std::vector<std::size_t> places;
  for (ReportColumn column : wanted) {
    auto found = std::find(columns.begin(), columns.end(), column);
    if (found != columns.end()) {
      places.push_back(static_cast<std::size_t>(found - columns.begin()));
    }
  }
  return places;
}

// On a terminal the default columns make room in this order: the empty ones and the identifiers and numbers that
// other columns already tell go first, then long cells are cut, then what a person reads least. The kind, start,
// end and size always stay. Columns a person chose are only cut.
TableFit fitOf(const TextLayout& layout, const std::vector<ReportColumn>& columns) {
  TableFit fit;
  if (!layout.terminal) {
    return fit;
  }
  fit.width = layout.width;
  if (!layout.columns.empty()) {
    return fit;
  }
  fit.dropEmptyColumns = true;
  fit.droppedFirst = placesOf(columns, {ReportColumn::GUID, ReportColumn::UUID, ReportColumn::Device,
                                        ReportColumn::Serial, ReportColumn::Length});
  fit.droppedLast = placesOf(columns, {ReportColumn::Flags, ReportColumn::MountedAt, ReportColumn::Label,
                                       ReportColumn::FileSystem, ReportColumn::Name, ReportColumn::Type,
                                       ReportColumn::Entry});
  return fit;
}

// The raw reader reads the four slots of the MBR; what an extended partition holds only the system's layout shows.
void writeLogicalPartitionNotes(std::ostream& out, const tavo::P<quarn::CPartitionTable>& table) {
  for (ExtentEnum extents = table->getDiskExtents(); extents->next();) {
    tavo::P<quarn::CPartition> partition = extents->current().cast<quarn::CPartition>();
    if (partition && isExtendedPartition(*partition)) {
      out << "Extended partition at block " << decimal(partition->getStart())
          << ": --os reads its logical partitions.\n";
    }
  }
}

// The table's extents ordered by their first block, as the field's tools list them; extents that start together
// keep the table's order.
std::vector<ReportExtent> byStart(std::vector<ReportExtent> extents) {
  std::stable_sort(extents.begin(), extents.end(), [](const ReportExtent& first, const ReportExtent& second) {
    return first.extent->getStart() < second.extent->getStart();
  });
  return extents;
}

// An MBR signature in all its 8 hex digits, as the field's partitioning tools show it; the library's text drops
// the leading zeros. A GPT disk GUID as the library gives it.
std::string diskIdText(const tavo::P<quarn::CPartitionTable>& table) {
  if (tavo::P<quarn::CMBRPartitionTable> mbr = table.cast<quarn::CMBRPartitionTable>()) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", mbr->getSignature());
    return text;
  }
  return table->getDiskSignatureString().toUTF8();
}

// freeWithin: the disk whose blocks that no extent covers are rows of their own; null for none.
void writeTable(std::ostream& out, const char* title, const char* idLabel,
                const tavo::P<quarn::CPartitionTable>& table, bool fromSystem, const PartitionContents* contents,
                const quarn::CDiskGeometry* freeWithin, const TextLayout& layout) {
  if (!table) {
    out << title << ": none\n";
    return;
  }
  out << title << ", " << idLabel << ' ' << diskIdText(table) << ":\n";
  TableShape shape{table->getType() == quarn::CPartitionTable::TYPE_GPT, fromSystem, contents, layout.terminal};
  std::vector<ReportColumn> columns = layout.columns.empty() ? defaultColumns(shape) : layout.columns;
  std::vector<ReportExtent> extents = byStart(reportExtents(table, fromSystem, freeWithin));
  // The first rows are made once, on the walk for the widths, and kept for the second; any further ones are made
  // again rather than held.
  std::vector<Row> kept;
  auto forEachRow = [&extents, &columns, &shape, &kept](auto visit) {
    for (std::size_t i = 0; i < extents.size(); ++i) {
      if (i < kept.size()) {
        visit(kept[i]);
        continue;
      }
      Row row = rowOf(extents[i], columns, shape);
      visit(row);
      if (i == kept.size() && kept.size() < kMaxKeptRows) {
        kept.push_back(std::move(row));
      }
    }
  };
  writeAlignedTable(out, headingsOf(columns), forEachRow, fitOf(layout, columns));
  if (!fromSystem) {
    writeLogicalPartitionNotes(out, table);
  }
}

const char* defaultText(const tavo::P<quarn::CPartitionTable>& table) {
  if (!table) {
    return "none";
  }
  return table->getType() == quarn::CPartitionTable::TYPE_GPT ? "GPT" : "MBR";
}

}  // namespace

void writeDiskText(std::ostream& out, const std::string& path, const DiskSource& source,
                   quarn::IPartitionTableReader& reader, const TextLayout& layout) {
  bool fromSystem = source.isFromSystem();
  out << "Path:      " << escapedForTerminal(path) << '\n'
      << "Reader:    " << source.readerName << '\n';
  if (fromSystem) {
    out << "Drive:     " << escapedForTerminal(source.drivePath) << '\n';
  }
  if (fromSystem && !source.driveDevice.empty()) {
    out << "Device:    " << escapedForTerminal(source.driveDevice) << '\n';
  }
  out << "Geometry:  " << geometryText(reader.getDiskGeometry()) << '\n'
      << "Default:   " << defaultText(reader.getDefaultTable()) << '\n'
      << "Version:   " << kToolVersion << "\n\n";
  if (blockZeroKind(reader, source) == std::string("protective")) {
    out << "MBR: protective\n";
  } else {
    writeTable(out, "MBR table", "signature", reader.getMBRTable(), fromSystem, source.contents,
               freeRunsOf(reader, reader.getMBRTable()), layout);
  }
  out << '\n';
  writeTable(out, "GPT table", "disk id", reader.getGPTTable(), fromSystem, source.contents,
             freeRunsOf(reader, reader.getGPTTable()), layout);
  if (!reader.getDefaultTable() && source.volumeBootSector != nullptr) {
    out << "\nBlock 0 is the boot sector of a volume formatted as " << source.volumeBootSector
        << ", not a partition table: read it with --boot-sector.\n";
  } else if (!reader.getDefaultTable() && !source.volumeFileSystem.empty()) {
    out << "\nBlock 0 starts a volume formatted as " << source.volumeFileSystem << ", not a partition table.\n";
  }
}

}  // namespace quarn_inspect
