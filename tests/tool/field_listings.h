// What the field's own tools tell of a disk or a volume, the references that the system reports are compared
// with: The Sleuth Kit's partition listing, blkid's probe of a volume, statvfs of a mounted file system.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tool_test {

// The sectors of the partition table structures as mmls lists them: the MBR sector, then each extended boot
// record of the chain in chain order.
std::vector<std::uint64_t> mmlsTableSectors(const std::string& image);

// The NAME=value pairs of `blkid --probe --output export` on a device (TYPE, LABEL, UUID, ...).
std::map<std::string, std::string> blkidProbe(const std::string& device);

struct FileSystemSpace {
  std::uint64_t blockBytes;
  std::uint64_t totalBytes;
};

// statvfs of a mounted file system: its fundamental block size and its size.
FileSystemSpace statvfsSpace(const std::string& mountPoint);

}  // namespace tool_test
