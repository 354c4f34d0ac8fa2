// What the field's own tools tell of a disk or a volume, the references that the system reports are compared
// with: The Sleuth Kit's partition listing, statvfs of a mounted file system and blkid's superblock probe.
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

// The value blkid's superblock probe gives tag (TYPE, VERSION, LABEL, UUID) for what lies at offset bytes into
// path, exactly as stored; empty when it finds none.
std::string blkidValue(const std::string& path, const std::string& tag, std::uint64_t offset = 0);

}  // namespace tool_test
