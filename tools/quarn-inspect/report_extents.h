// The extents a table's report lists: the table's own, with the blocks the system's reader keeps as table
// structures only because nothing claims them told apart from the structures that are there.
#pragma once

#include <quarn/tables.h>

#include <vector>

namespace quarn_inspect {

// What an extent of a report stands for. Unclaimed: a table-structure extent of the system's view that covers no
// structure, only blocks among the first 63 that nothing else claims.
enum class ExtentRole { Model, Unclaimed };

struct ReportExtent {
  tavo::P<quarn::CDiskExtent> extent;
  ExtentRole role;
};

// The table's extents in table order. With fromSystem, the unclaimed pieces the system's reader appended last are
// marked as such; the raw reader appends none.
std::vector<ReportExtent> reportExtents(const tavo::P<quarn::CPartitionTable>& table, bool fromSystem);

}  // namespace quarn_inspect
