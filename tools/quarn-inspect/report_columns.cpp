// The columns of the disk's text table: headings, alignment, how far a cell may be cut, and the names --output uses.
#include "report_columns.h"

#include <tavo/errors.h>

#include <cctype>

namespace quarn_inspect {
namespace {

struct NamedColumn {
  ReportColumn id;
  const char* name;
  Column column;
};

// Text columns are cut to kNarrowestText; numbers, GUIDs and UUIDs are never cut. "#" is the entry number as the
// partitioning tools count entries. FILE SYSTEM and LABEL: the mounted volume's own where the system's reader found
// one, else what the probe read. DEVICE is the host's own device path of the volume ("/dev/loop1").
const NamedColumn kColumns[] = {
    {ReportColumn::Kind, "KIND", {"KIND", false}},
    {ReportColumn::Entry, "ENTRY", {"#", true}},
    {ReportColumn::Start, "START", {"START", true}},
    {ReportColumn::End, "END", {"END", true}},
    {ReportColumn::Length, "LENGTH", {"LENGTH", true}},
    {ReportColumn::Size, "SIZE", {"SIZE", true}},
    {ReportColumn::Type, "TYPE", {"TYPE", false, kNarrowestText}},
    {ReportColumn::Flags, "FLAGS", {"FLAGS", false, kNarrowestText}},
    {ReportColumn::GUID, "GUID", {"GUID", false}},
    {ReportColumn::Name, "NAME", {"NAME", false, kNarrowestText}},
    {ReportColumn::FileSystem, "FILE-SYSTEM", {"FILE SYSTEM", false, kNarrowestText}},
    {ReportColumn::Label, "LABEL", {"LABEL", false, kNarrowestText}},
    {ReportColumn::UUID, "UUID", {"UUID", false}},
    {ReportColumn::Serial, "SERIAL", {"SERIAL", false}},
    {ReportColumn::MountedAt, "MOUNTED-AT", {"MOUNTED AT", false, kNarrowestText}},
    {ReportColumn::Device, "DEVICE", {"DEVICE", false, kNarrowestText}},
};

std::string upper(std::string text) {
  for (char& character : text) {
    character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
  }
  return text;
}

ReportColumn columnNamed(const std::string& name) {
  std::string wanted = upper(name);
  for (const NamedColumn& column : kColumns) {
    if (wanted == column.name || wanted == column.column.heading) {
      return column.id;
    }
  }
  throw tavo::CError("unknown column \"" + name + "\"; the columns are " + reportColumnNames());
}

}  // namespace

const Column& columnOf(ReportColumn column) {
  return kColumns[static_cast<std::size_t>(column)].column;
}

std::vector<ReportColumn> reportColumnsNamed(const std::string& list) {
  std::vector<ReportColumn> columns;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = list.find(',', start);
    columns.push_back(columnNamed(list.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (comma == std::string::npos) {
      return columns;
    }
    start = comma + 1;
  }
}

std::string reportColumnNames() {
  std::string names;
  for (const NamedColumn& column : kColumns) {
    names += (names.empty() ? "" : ",") + std::string(column.name);
  }
  return names;
}

}  // namespace quarn_inspect
