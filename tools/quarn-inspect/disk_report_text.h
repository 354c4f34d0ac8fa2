// A disk's layout for people: labelled lines and aligned tables.
#pragma once

#include "disk_source.h"

#include <quarn/readers.h>

#include <ostream>
#include <string>

namespace quarn_inspect {

// Geometry, default table, then each table with one row per extent in table order. The rows carry what the probe
// found on each partition, and the system reader's the volume on it; the raw reader's table notes each extended
// partition, whose logical partitions it does not read. A disk without a table whose block 0 is a volume's boot
// sector ends with a note that says so.
// The disk whose free runs a table's report lists: the default table's only, so that a hybrid MBR's table shows no
// run the GPT covers as free; null for any other table.
const quarn::CDiskGeometry* freeRunsOf(quarn::IPartitionTableReader& reader,
                                       const tavo::P<quarn::CPartitionTable>& table);

void writeDiskText(std::ostream& out, const std::string& path, const DiskSource& source,
                   quarn::IPartitionTableReader& reader);

}  // namespace quarn_inspect
