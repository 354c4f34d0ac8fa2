// What block 0 of a disk holds, as its report names it beside the tables, and the tool's version line.
#pragma once

#include "disk_source.h"

#include <quarn/readers.h>

#include <quarn/version.h>

namespace quarn::documents {

constexpr const char kToolVersion[] = "quarn-inspect " QUARN_VERSION_STRING;

// "protective" (a GPT behind a protective MBR), "hybrid" (a GPT behind an MBR with entries of its own), "mbr",
// "volume" (a file system's boot sector in place of a table), or "none".
const char* blockZeroKind(quarn::IPartitionTableReader& reader, const DiskSource& source);

}  // namespace quarn::documents
