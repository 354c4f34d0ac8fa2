// A disk's layout as a JSON document: a stable interface that scripts rely on.
#pragma once

#include "disk_source.h"

#include <quarn/layout_check.h>
#include <quarn/readers.h>

#include <ostream>
#include <string>

namespace quarn::documents {

// {"path", "reader", "geometry", "default", "mbr", "gpt", "findings", "block0", "version", "schema_version"} of a
// reader that has read a disk, each table's extents by their first block, and the layout check's findings of the
// same disk. The system's reader adds "drive" and "device" (the
// host's own device path, "" where there is none) after "reader", and "device" to each partition that carries a
// volume. Each partition ends with "file_system", "label" and "uuid" from the source's contents, null where they
// have none for it or where there are none. A GPT table ends with "header": the entry count, the entry size and
// the first and last usable blocks of the header it was loaded from (the primary one, else the alternate).
void writeDiskJson(std::ostream& out, const std::string& path, const DiskSource& source,
                   quarn::IPartitionTableReader& reader, const quarn::LayoutFindings& findings);

}  // namespace quarn::documents
