// What lies on each partition of a disk's tables, named by the library's file system probe.
#pragma once

#include <quarn/extents.h>
#include <quarn/readers.h>

#include <tavo/streams.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quarn::documents {

struct PartitionContent {
  // The probe's name ("FAT32", "ext4", ..., "unknown").
  std::string fileSystem;
  std::string label;
  std::string uuid;
  // Every format whose signature the probe found: two or more where it names none for that reason.
  std::vector<std::string> signatures;
};

// The file system as the table shows it: "FAT16/ext4?" where several signatures were found.
std::string shownFileSystem(const PartitionContent& content);

// A partition's place in bytes: false when its start lies beyond what 64 bits of bytes address; a length that
// does not fit is cut there, since only the partition's first blocks are read.
bool partitionBytes(const quarn::CDiskExtent& partition, std::uint64_t& startBytes, std::uint64_t& lengthBytes);

// By partition; an extended partition, which holds logical partitions rather than a volume, has no entry. A
// partition whose sectors could not all be read has what the probe found before the failing read (a warning says
// which blocks failed).
using PartitionContents = std::map<const quarn::CDiskExtent*, PartitionContent>;

// Probes every partition of the reader's MBR and GPT tables, reading its sectors from disk; a partition that holds
// the signatures of several file systems, or whose sectors could not be read, adds a line to warnings.
PartitionContents probePartitions(tavo::IInStream& disk, quarn::IPartitionTableReader& reader,
                                  std::vector<std::string>& warnings);

// The content of the extent, or null when it has none.
const PartitionContent* contentOf(const PartitionContents* contents, const quarn::CDiskExtent& extent);

}  // namespace quarn::documents
