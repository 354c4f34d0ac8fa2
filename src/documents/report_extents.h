// The extents a table's report lists: the table's own, with the blocks the system's reader keeps as table
// structures only because nothing claims them told apart from the structures that are there, and the default
// table's free runs.
#pragma once

#include <quarn/readers.h>
#include <quarn/tables.h>

#include <vector>

namespace quarn::documents {

// What an extent of a report stands for. Unclaimed: a table-structure extent of the system's view that covers no
// structure, only blocks among the first 63 that nothing else claims. Free: a run of the disk's blocks that no
// extent of the table covers, which the report adds; the model has no such extent.
enum class ExtentRole { Model, Unclaimed, Free };

struct ReportExtent {
  tavo::P<quarn::CDiskExtent> extent;
  ExtentRole role;
};

// The table's extents in table order. With fromSystem, the unclaimed pieces the system's reader appended last are
// marked as such; the raw reader appends none. With a disk, the runs of its blocks that no extent covers follow,
// in ascending order.
std::vector<ReportExtent> reportExtents(const tavo::P<quarn::CPartitionTable>& table, bool fromSystem,
                                        const quarn::CDiskGeometry* disk);

// The disk whose free runs a table's report lists: the default table's only, so that a hybrid MBR's table shows no
// run the GPT covers as free; null for any other table.
const quarn::CDiskGeometry* freeRunsOf(quarn::IPartitionTableReader& reader,
                                       const tavo::P<quarn::CPartitionTable>& table);

}  // namespace quarn::documents
