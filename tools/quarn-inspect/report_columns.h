// The columns of a disk's text table, by the names --output takes them by.
#pragma once

#include "text_table.h"

#include <string>
#include <vector>

namespace quarn_inspect {

enum class ReportColumn {
  Kind,
  Entry,
  Start,
  End,
  Length,
  Size,
  Type,
  Flags,
  GUID,
  Name,
  FileSystem,
  Label,
  UUID,
  Serial,
  MountedAt,
  Device
};

// The column's heading, alignment and narrowest cut.
const Column& columnOf(ReportColumn column);

// The columns of a comma-separated list of names, case aside ("start,end,name"): each the heading with its spaces
// written as "-" ("FILE-SYSTEM") or the heading itself, "#" as "ENTRY". Throws a tavo::CError naming an unknown one.
std::vector<ReportColumn> reportColumnsNamed(const std::string& list);

// Every name, in table order, comma-separated: for the option's help.
std::string reportColumnNames();

}  // namespace quarn_inspect
