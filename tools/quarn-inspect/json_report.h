// The JSON form of the tool's reports: a stable interface that scripts rely on.
#pragma once

#include <quarn/filesystems.h>
#include <quarn/readers.h>

#include <ostream>
#include <string>

namespace quarn_inspect {

// {"path", "reader", "geometry", "default", "mbr", "gpt"} of a reader that has read a disk, extents in table order.
void writeDiskJson(std::ostream& out, const std::string& path, const char* readerName,
                   quarn::IPartitionTableReader& reader);

// {"path", "file_system", "sector_size", "cluster_size", "total_clusters", "first_cluster_offset",
// "first_cluster_number"} of a loaded boot sector header.
void writeBootSectorJson(std::ostream& out, const std::string& path, const char* fileSystem,
                         const quarn::IFileSystemHeader& header);

}  // namespace quarn_inspect
