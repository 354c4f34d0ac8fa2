// A disk's layout for people: labelled lines and aligned tables.
#pragma once

#include "disk_source.h"
#include "report_columns.h"

#include <quarn/readers.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace quarn_inspect {

using namespace quarn::documents;

// Geometry, default table, then each table with one row per extent in table order. The rows carry what the probe
// found on each partition, and the system reader's the volume on it; the raw reader's table notes each extended
// partition, whose logical partitions it does not read. A disk without a table whose block 0 is a volume's boot
// sector ends with a note that says so.
// How the tables are laid out: the columns a person chose (empty for each table's own), and on a terminal the
// width its lines are fitted to; on a pipe a table is whole.
struct TextLayout {
  std::vector<ReportColumn> columns;
  bool terminal = false;
  std::size_t width = 0;
};

void writeDiskText(std::ostream& out, const std::string& path, const DiskSource& source,
                   quarn::IPartitionTableReader& reader, const TextLayout& layout = TextLayout());

}  // namespace quarn_inspect
