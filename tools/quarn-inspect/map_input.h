// What the map shows of a disk: the extents of the reader's default table, with their type names and names.
#pragma once

#include "map_layout.h"

#include <quarn/readers.h>

namespace quarn_inspect {

// The disk's geometry and the default table's extents in table order, however many.
MapInput mapInputOf(quarn::IPartitionTableReader& reader);

}  // namespace quarn_inspect
