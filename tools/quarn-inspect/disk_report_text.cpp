// The disk's text report: a row per extent of each table, in columns as wide as their widest cell.
#include "disk_report_text.h"

#include "block_zero_view.h"
#include "extended_partition.h"
#include "gpt_attributes.h"
#include "kept_type_names.h"
#include "terminal_text.h"
#include "text_table.h"
#include "volume_map.h"

#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn_inspect {
namespace {

// "#" is the entry number as the partitioning tools count entries.
const std::vector<Column> kExtentColumns{{"KIND", false}, {"#", true},    {"START", true}, {"END", true},
                                         {"LENGTH", true}, {"SIZE", true}, {"TYPE", false}, {"FLAGS", false}};
// A GPT entry's own GUID, then the name, which ends the row of either table.
const Column kGUIDColumn{"GUID", false};
const Column kNameColumn{"NAME", false};
// What lies on a partition: the mounted volume's own file system and label where the operating-system reader
// found one, else what the probe read from the partition's sectors; then the UUID the probe read.
const std::vector<Column> kContentColumns{{"FILE SYSTEM", false}, {"LABEL", false}};
const Column kUUIDColumn{"UUID", false};
// What only the system tells of the volume on a partition. DEVICE is the host's own device path of the volume
// ("/dev/loop1"), blank where the system has none.
const std::vector<Column> kVolumeColumns{{"SERIAL", false}, {"MOUNTED AT", false}, {"DEVICE", false}};
using ExtentEnum = tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>>;
// A table's rows are walked twice, for the column widths and to write them; this many are kept as text between
// the walks, so that no table a hostile entry array makes of millions of entries stands in memory as text.
constexpr std::size_t kMaxKeptRows = 256;

const char* kindName(quarn::CDiskExtent::ExtentType type) {
  switch (type) {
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

std::string typeCell(const tavo::P<quarn::CDiskExtent>& extent) {
  if (tavo::P<quarn::CMBRPartition> mbr = extent.cast<quarn::CMBRPartition>()) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(mbr->getMBRType()));
    return withName(code, mbrTypeName(mbr->getMBRType()));
  }
  if (tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>()) {
    std::string guid = gpt->getGPTType().toString().toUTF8();
    return withName(guid, gptTypeName(guid));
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

// Which columns a table has: the GPT entry's GUID, the probe's findings, the system's volume facts.
struct TableShape {
  bool withGUID;
  bool fromSystem;
  const PartitionContents* contents;
};

std::vector<Column> tableColumns(const TableShape& shape) {
  std::vector<Column> columns = kExtentColumns;
  if (shape.withGUID) {
    columns.push_back(kGUIDColumn);
  }
  columns.push_back(kNameColumn);
  if (shape.fromSystem || shape.contents != nullptr) {
    columns.insert(columns.end(), kContentColumns.begin(), kContentColumns.end());
  }
  if (shape.contents != nullptr) {
    columns.push_back(kUUIDColumn);
  }
  if (shape.fromSystem) {
    columns.insert(columns.end(), kVolumeColumns.begin(), kVolumeColumns.end());
  }
  return columns;
}

void addContentCells(Row& row, const tavo::P<quarn::CDiskExtent>& extent, const TableShape& shape) {
  tavo::P<quarn::CPartition> partition = extent.cast<quarn::CPartition>();
  const PartitionContent* content = contentOf(shape.contents, *extent);
  bool mounted = shape.fromSystem && partition && !partition->getVolumeFileSystem().isEmpty();
  if (mounted) {
    row.push_back(shownInTable(partition->getVolumeFileSystem().toUTF8()));
    row.push_back(shownInTable(partition->getVolumeLabel().toUTF8()));
  } else if (shape.fromSystem || shape.contents != nullptr) {
    row.push_back(content != nullptr ? shownInTable(shownFileSystem(*content)) : std::string());
    row.push_back(content != nullptr ? shownInTable(content->label) : std::string());
  }
  if (shape.contents != nullptr) {
    row.push_back(content != nullptr ? shownInTable(content->uuid) : std::string());
  }
  if (shape.fromSystem) {
    row.push_back(partition ? shownInTable(partition->getVolumeSerialNumber().toUTF8()) : std::string());
    // The volume's first mount point and its device: paths, so shown with escapes.
    row.push_back(partition ? escapedForTerminal(partition->getOSDisplayName().toUTF8()) : std::string());
    row.push_back(partition ? escapedForTerminal(hostDeviceOfVolumeAt(partition->getOSDisplayName())) : std::string());
  }
}

Row rowOf(const tavo::P<quarn::CDiskExtent>& extent, const TableShape& shape) {
  Row row{kindName(extent->getExtentType()),
          entryCell(extent),
          decimal(extent->getStart()),
          lastBlock(extent->getStart(), extent->getLength()),
          decimal(extent->getLength()),
          humanSize(extent->getLength(), extent->getBlockSize()),
          typeCell(extent),
          flagsCell(extent)};
  if (shape.withGUID) {
    row.push_back(guidCell(extent));
  }
  row.push_back(nameCell(extent));
  addContentCells(row, extent, shape);
  return row;
}

// The raw reader reads the four slots of the MBR; what an extended partition holds only the system's layout shows.
void writeLogicalPartitionNotes(std::ostream& out, const tavo::P<quarn::CPartitionTable>& table) {
  for (ExtentEnum extents = table->getDiskExtents(); extents->next();) {
    tavo::P<quarn::CPartition> partition = extents->current().cast<quarn::CPartition>();
    if (partition && isExtendedPartition(*partition)) {
      out << "The logical partitions of the extended partition at block " << decimal(partition->getStart())
          << " are read with --os.\n";
    }
  }
}

// The table's extents ordered by their first block, as the field's tools list them; extents that start together
// keep the table's order.
std::vector<tavo::P<quarn::CDiskExtent>> byStart(const tavo::P<quarn::CPartitionTable>& table) {
  std::vector<tavo::P<quarn::CDiskExtent>> extents;
  for (ExtentEnum walk = table->getDiskExtents(); walk->next();) {
    extents.push_back(walk->current());
  }
  std::stable_sort(extents.begin(), extents.end(),
                   [](const tavo::P<quarn::CDiskExtent>& first, const tavo::P<quarn::CDiskExtent>& second) {
                     return first->getStart() < second->getStart();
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

void writeTable(std::ostream& out, const char* title, const char* idLabel,
                const tavo::P<quarn::CPartitionTable>& table, bool fromSystem, const PartitionContents* contents) {
  if (!table) {
    out << title << ": none\n";
    return;
  }
  out << title << ", " << idLabel << ' ' << diskIdText(table) << ":\n";
  TableShape shape{table->getType() == quarn::CPartitionTable::TYPE_GPT, fromSystem, contents};
  std::vector<tavo::P<quarn::CDiskExtent>> extents = byStart(table);
  // The first rows are made once, on the walk for the widths, and kept for the second; any further ones are made
  // again rather than held.
  std::vector<Row> kept;
  writeAlignedTable(out, tableColumns(shape), [&extents, &shape, &kept](auto visit) {
    for (std::size_t i = 0; i < extents.size(); ++i) {
      if (i < kept.size()) {
        visit(kept[i]);
        continue;
      }
      Row row = rowOf(extents[i], shape);
      visit(row);
      if (i == kept.size() && kept.size() < kMaxKeptRows) {
        kept.push_back(std::move(row));
      }
    }
  });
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
                   quarn::IPartitionTableReader& reader) {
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
    writeTable(out, "MBR table", "signature", reader.getMBRTable(), fromSystem, source.contents);
  }
  out << '\n';
  writeTable(out, "GPT table", "disk id", reader.getGPTTable(), fromSystem, source.contents);
  if (!reader.getDefaultTable() && source.volumeBootSector != nullptr) {
    out << "\nBlock 0 is the boot sector of a volume formatted as " << source.volumeBootSector
        << ", not a partition table: read it with --boot-sector.\n";
  } else if (!reader.getDefaultTable() && !source.volumeFileSystem.empty()) {
    out << "\nBlock 0 starts a volume formatted as " << source.volumeFileSystem << ", not a partition table.\n";
  }
}

}  // namespace quarn_inspect
