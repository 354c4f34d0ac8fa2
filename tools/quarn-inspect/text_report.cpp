// The human reports. Column widths come from a first walk over a table's extents and the rows from a second,
// so that no large table is held twice in memory as text.
#include "text_report.h"

#include "extended_partition.h"
#include "gpt_attributes.h"
#include "terminal_text.h"
#include "type_names.h"
#include "volume_map.h"

#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace quarn_inspect {
namespace {

using Row = std::vector<std::string>;
using Widths = std::vector<std::size_t>;

struct Column {
  const char* heading;
  bool rightAligned;
};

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
const std::vector<Column> kDriveVolumeColumns{
    {"START", true},  {"END", true},        {"LENGTH", true}, {"SIZE", true},   {"FILE SYSTEM", false},
    {"LABEL", false}, {"SERIAL", false},    {"MOUNTED AT", false}, {"DEVICE", false}, {"VOLUME", false}};
using ExtentEnum = tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>>;
// A table's rows are walked twice, for the column widths and to write them; this many are kept as text between
// the walks, so that no table a hostile entry array makes of millions of entries stands in memory as text.
constexpr std::size_t kMaxKeptRows = 256;

std::string decimal(std::uint64_t value) {
  return std::to_string(value);
}

// The sum as decimal text, carried past 2^64, so that no end a hostile table gives wraps around.
std::string decimalSum(std::uint64_t first, std::uint64_t second) {
  std::uint64_t low = first + second;
  if (low >= first) {
    return decimal(low);
  }
  // 2^64 + low: add the digits of 2^64 to those of low, right to left.
  std::string digits = "18446744073709551616";
  std::string lowDigits = decimal(low);
  int carry = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    std::size_t position = digits.size() - 1 - i;
    int digit = digits[position] - '0' + carry + (i < lowDigits.size() ? lowDigits[lowDigits.size() - 1 - i] - '0' : 0);
    digits[position] = static_cast<char>('0' + digit % 10);
    carry = digit / 10;
  }
  return carry != 0 ? "1" + digits : digits;
}

// The last block of an extent, inclusive as the field's partitioning tools print it; an empty extent has none.
std::string lastBlock(std::uint64_t start, std::uint64_t length) {
  return length == 0 ? "-" : decimalSum(start, length - 1);
}

// Bytes in binary units with one decimal ("17.0 KiB"); below 1 KiB the exact count. The product is taken in
// floating point so that a hostile length cannot wrap it.
std::string humanSize(std::uint64_t length, std::uint64_t blockSize) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
  long double bytes = static_cast<long double>(length) * static_cast<long double>(blockSize);
  if (bytes < 1024) {
    return decimal(length * blockSize) + " B";
  }
  std::size_t unit = 0;
  bytes /= 1024;
  while (bytes >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    bytes /= 1024;
    ++unit;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.1Lf %s", bytes, kUnits[unit]);
  return text;
}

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
    row.push_back(content != nullptr ? shownInTable(content->fileSystem) : std::string());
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

// The width of a cell as a terminal shows it: UTF-8 continuation bytes take no column.
std::size_t columnsOf(const std::string& cell) {
  std::size_t columns = 0;
  for (char byte : cell) {
    columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  }
  return columns;
}

void writeRow(std::ostream& out, const std::vector<Column>& columns, const Row& row, const Widths& widths) {
  std::string line;
  line.reserve(2 * columns.size() + std::accumulate(widths.begin(), widths.end(), std::size_t{0}));
  for (std::size_t column = 0; column < columns.size(); ++column) {
    std::size_t padding = widths[column] - columnsOf(row[column]);
    line.append(column == 0 ? 0 : 2, ' ');
    line.append(columns[column].rightAligned ? padding : 0, ' ');
    line += row[column];
    line.append(columns[column].rightAligned ? 0 : padding, ' ');
  }
  line.erase(line.find_last_not_of(' ') + 1);
  out << line << '\n';
}

// The headings, then each row that forEachRow hands to its visitor; forEachRow is walked twice, once for the
// column widths and once for the rows, so that no table stands in memory as text.
template <class ForEachRow>
void writeAlignedTable(std::ostream& out, const std::vector<Column>& columns, ForEachRow forEachRow) {
  Row headings;
  Widths widths;
  for (const Column& column : columns) {
    headings.push_back(column.heading);
    widths.push_back(headings.back().size());
  }
  forEachRow([&widths](const Row& row) {
    for (std::size_t column = 0; column < widths.size(); ++column) {
      widths[column] = std::max(widths[column], columnsOf(row[column]));
    }
  });
  writeRow(out, columns, headings, widths);
  forEachRow([&](const Row& row) { writeRow(out, columns, row, widths); });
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

std::string geometryText(const tavo::P<quarn::CDiskGeometry>& geometry) {
  if (!geometry) {
    return "unknown";
  }
  return decimal(geometry->getLength()) + " blocks of " + decimal(geometry->getBlockSize()) + " bytes (" +
         humanSize(geometry->getLength(), geometry->getBlockSize()) + ")";
}

const char* defaultText(const tavo::P<quarn::CPartitionTable>& table) {
  if (!table) {
    return "none";
  }
  return table->getType() == quarn::CPartitionTable::TYPE_GPT ? "GPT" : "MBR";
}

// Paths, shown with escapes as every path the tool prints.
std::string mountPointsText(const std::vector<std::string>& mountPoints) {
  std::string text;
  for (const std::string& mountPoint : mountPoints) {
    text += (text.empty() ? "" : ", ") + escapedForTerminal(mountPoint);
  }
  return text;
}

Row rowOf(const VolumeExtentListing& extent) {
  return Row{decimal(extent.start),
             lastBlock(extent.start, extent.length),
             decimal(extent.length),
             humanSize(extent.length, extent.blockSize),
             shownInTable(extent.volume.fileSystem),
             shownInTable(extent.volume.label),
             shownInTable(extent.volume.serialNumber),
             mountPointsText(extent.volume.mountPoints),
             escapedForTerminal(extent.volume.device),
             shownInTable(extent.volume.id)};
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
      << "Default:   " << defaultText(reader.getDefaultTable()) << "\n\n";
  writeTable(out, "MBR table", "signature", reader.getMBRTable(), fromSystem, source.contents);
  out << '\n';
  writeTable(out, "GPT table", "disk id", reader.getGPTTable(), fromSystem, source.contents);
  if (!reader.getDefaultTable() && source.volumeBootSector != nullptr) {
    out << "\nBlock 0 is the boot sector of a volume formatted as " << source.volumeBootSector
        << ", not a partition table: read it with --boot-sector.\n";
  }
}

void writeDrivesText(std::ostream& out, const std::vector<DriveListing>& drives) {
  if (drives.empty()) {
    out << "No mounted volume lies on a drive.\n";
    return;
  }
  const char* separator = "";
  for (const DriveListing& drive : drives) {
    std::string device = drive.device.empty() ? std::string() : " (" + escapedForTerminal(drive.device) + ")";
    out << separator << "Drive " << escapedForTerminal(drive.path) << device << ": " << geometryText(drive.geometry)
        << '\n';
    writeAlignedTable(out, kDriveVolumeColumns, [&drive](auto visit) {
      for (const VolumeExtentListing& extent : drive.volumes) {
        visit(rowOf(extent));
      }
    });
    separator = "\n";
  }
}

void writeBootSectorText(std::ostream& out, const std::string& path, const BootSectorValues& values) {
  out << "Path:                  " << escapedForTerminal(path) << '\n'
      << "File system:           " << shownInTable(values.fileSystem) << '\n'
      << "Sector size:           " << values.sectorSize << " bytes\n"
      << "Cluster size:          " << values.clusterSize << " bytes\n"
      << "Clusters:              " << values.totalClusters << '\n'
      << "First cluster offset:  " << values.firstClusterOffset << " bytes\n"
      << "First cluster number:  " << values.firstClusterNumber << '\n';
  if (values.fatType) {
    out << "FAT type:              FAT" << *values.fatType << '\n';
  }
  // An empty label or serial number has no line; the JSON form gives it as "".
  if (values.label && !values.label->empty()) {
    out << "Label:                 " << shownInTable(*values.label) << '\n';
  }
  if (values.serialNumber && !values.serialNumber->empty()) {
    out << "Serial number:         " << *values.serialNumber << '\n';
  }
  if (values.mftCluster && values.mftOffset) {
    out << "MFT cluster:           " << *values.mftCluster << '\n'
        << "MFT offset:            " << *values.mftOffset << " bytes\n";
  }
}

}  // namespace quarn_inspect
