// The human reports. Column widths come from a first walk over a table's extents and the rows from a second,
// so that no table is held twice in memory as text.
#include "text_report.h"

#include "type_names.h"

#include <quarn/partitions.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdint>

namespace quarn_inspect {
namespace {

constexpr std::size_t kColumnCount = 8;
using Row = std::array<std::string, kColumnCount>;
constexpr const char* kHeadings[kColumnCount] = {"KIND", "START", "END", "LENGTH", "SIZE", "TYPE", "FLAGS", "NAME"};
constexpr bool kRightAligned[kColumnCount] = {false, true, true, true, true, false, false, false};
using ExtentEnum = tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>>;

std::string decimal(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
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

std::string flagsCell(const tavo::P<quarn::CDiskExtent>& extent) {
  std::string flags;
  tavo::P<quarn::CPartition> partition = extent.cast<quarn::CPartition>();
  if (!partition) {
    return flags;
  }
  tavo::P<quarn::CMBRPartition> mbr = extent.cast<quarn::CMBRPartition>();
  if (mbr && mbr->isBootPartition()) {
    addFlag(flags, "boot");
  }
  if (partition->isHidden()) {
    addFlag(flags, "hidden");
  }
  if (partition->isContainerPartition()) {
    addFlag(flags, "container");
  }
  tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>();
  if (gpt && gpt->getGPTFlags() != 0) {
    char attributes[32];
    std::snprintf(attributes, sizeof attributes, "attrs=0x%" PRIx64, gpt->getGPTFlags());
    addFlag(flags, attributes);
  }
  return flags;
}

// A name from the disk as a terminal may show it: control characters, C1 ones included (U+009B starts an escape
// sequence on some terminals), become "?".
std::string printable(const std::string& utf8) {
  std::string shown;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(utf8[i]);
    unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      shown += '?';
      i += c1 ? 1 : 0;
    } else {
      shown += utf8[i];
    }
  }
  return shown;
}

std::string nameCell(const tavo::P<quarn::CDiskExtent>& extent) {
  tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>();
  return gpt ? printable(gpt->getGPTName().toUTF8()) : std::string();
}

Row rowOf(const tavo::P<quarn::CDiskExtent>& extent) {
  return Row{kindName(extent->getExtentType()),
             decimal(extent->getStart()),
             decimal(extent->getEnd()),
             decimal(extent->getLength()),
             humanSize(extent->getLength(), extent->getBlockSize()),
             typeCell(extent),
             flagsCell(extent),
             nameCell(extent)};
}

// The width of a cell as a terminal shows it: UTF-8 continuation bytes take no column.
std::size_t columnsOf(const std::string& cell) {
  std::size_t columns = 0;
  for (char byte : cell) {
    columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  }
  return columns;
}

void writeRow(std::ostream& out, const Row& row, const std::array<std::size_t, kColumnCount>& widths) {
  std::string line;
  for (std::size_t column = 0; column < kColumnCount; ++column) {
    std::string padding(widths[column] - columnsOf(row[column]), ' ');
    line += column == 0 ? "" : "  ";
    line += kRightAligned[column] ? padding + row[column] : row[column] + padding;
  }
  line.erase(line.find_last_not_of(' ') + 1);
  out << line << '\n';
}

void writeTable(std::ostream& out, const char* title, const char* idLabel,
                const tavo::P<quarn::CPartitionTable>& table) {
  if (!table) {
    out << title << ": none\n";
    return;
  }
  out << title << ", " << idLabel << ' ' << table->getDiskSignatureString().toUTF8() << ":\n";
  Row headings;
  std::array<std::size_t, kColumnCount> widths{};
  for (std::size_t column = 0; column < kColumnCount; ++column) {
    headings[column] = kHeadings[column];
    widths[column] = headings[column].size();
  }
  for (ExtentEnum extents = table->getDiskExtents(); extents->next();) {
    Row row = rowOf(extents->current());
    for (std::size_t column = 0; column < kColumnCount; ++column) {
      widths[column] = std::max(widths[column], columnsOf(row[column]));
    }
  }
  writeRow(out, headings, widths);
  for (ExtentEnum extents = table->getDiskExtents(); extents->next();) {
    writeRow(out, rowOf(extents->current()), widths);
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

}  // namespace

void writeDiskText(std::ostream& out, const std::string& path, const char* readerName,
                   quarn::IPartitionTableReader& reader) {
  out << "Path:      " << path << '\n'
      << "Reader:    " << readerName << '\n'
      << "Geometry:  " << geometryText(reader.getDiskGeometry()) << '\n'
      << "Default:   " << defaultText(reader.getDefaultTable()) << "\n\n";
  writeTable(out, "MBR table", "signature", reader.getMBRTable());
  out << '\n';
  writeTable(out, "GPT table", "disk id", reader.getGPTTable());
}

void writeBootSectorText(std::ostream& out, const std::string& path, const char* fileSystem,
                         const quarn::IFileSystemHeader& header) {
  int sectorSize = header.getSectorSizeBytes();
  int clusterSize = header.getClusterSizeBytes();
  std::int64_t totalClusters = header.getTotalClusterCount();
  int firstClusterOffset = header.getFirstClusterOffsetBytes();
  int firstClusterNumber = header.getFirstClusterNumber();
  out << "Path:                  " << path << '\n'
      << "File system:           " << fileSystem << '\n'
      << "Sector size:           " << sectorSize << " bytes\n"
      << "Cluster size:          " << clusterSize << " bytes\n"
      << "Clusters:              " << totalClusters << '\n'
      << "First cluster offset:  " << firstClusterOffset << " bytes\n"
      << "First cluster number:  " << firstClusterNumber << '\n';
}

}  // namespace quarn_inspect
