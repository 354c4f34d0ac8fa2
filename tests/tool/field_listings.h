// What the field's own tools tell of a disk or a volume, the references that the system reports are compared
// with: The Sleuth Kit's partition listing and statvfs of a mounted file system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool_test {

// The sectors of the partition table structures as mmls lists them: the MBR sector, then each extended boot
// record of the chain in chain order.
std::vector<std::uint64_t> mmlsTableSectors(const std::string& image);

struct FileSystemSpace {
  std::uint64_t blockBytes;
  std::uint64_t totalBytes;
};

// statvfs of a mounted file system: its fundamental block size and its size.
FileSystemSpace statvfsSpace(const std::string& mountPoint);

}  // namespace tool_test
