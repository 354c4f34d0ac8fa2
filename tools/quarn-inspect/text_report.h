// The human form of the tool's reports: labelled lines and aligned tables.
#pragma once

#include <quarn/filesystems.h>
#include <quarn/readers.h>

#include <ostream>
#include <string>

namespace quarn_inspect {

// Geometry, default table, then each table with one row per extent in table order.
void writeDiskText(std::ostream& out, const std::string& path, const char* readerName,
                   quarn::IPartitionTableReader& reader);

void writeBootSectorText(std::ostream& out, const std::string& path, const char* fileSystem,
                         const quarn::IFileSystemHeader& header);

}  // namespace quarn_inspect
