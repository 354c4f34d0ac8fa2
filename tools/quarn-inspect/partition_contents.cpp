// Probing the partitions of a disk's tables for their file systems.
#include "partition_contents.h"

#include "extended_partition.h"

#include <quarn/filesystem_probe.h>
#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <tavo/errors.h>
#include <tavo/log.h>

#include <cstdint>
#include <limits>

namespace quarn_inspect {
namespace {

// Walks the MBR table and then the GPT table, probes each partition that has blocks and is not
// extended, and gathers the results in one map keyed by the extent's address. Block positions are
// turned into bytes before the disk is read. Lookups go by that same address, so they find a
// result only for the very extent object that was probed, not for an equal copy.
constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::uint64_t>::max();

void probeInto(PartitionContents& contents, tavo::IInStream& disk, const quarn::CPartition& partition) {
  std::uint64_t startBytes = 0;
  std::uint64_t lengthBytes = 0;
  if (isExtendedPartition(partition) || partition.getLength() == 0 ||
      !partitionBytes(partition, startBytes, lengthBytes)) {
    return;
  }
  // A failed probe is logged and leaves no entry, so one unreadable partition does not stop the
  // others and contentOf gives null for it.
  try {
    quarn::CFileSystemProbe probe;
    probe.probe(disk, startBytes, lengthBytes, static_cast<int>(partition.getBlockSize()));
    contents[&partition] =
        PartitionContent{probe.getFileSystemName().toUTF8(), probe.getLabel().toUTF8(), probe.getUUID().toUTF8()};
  } catch (const tavo::CError& error) {
    tavo::logError(error, "cannot tell the file system of the partition at block " +
                              tavo::String::fromUInt64(partition.getStart()));
  }
}

void probeTable(PartitionContents& contents, tavo::IInStream& disk, const tavo::P<quarn::CPartitionTable>& table) {
  if (!table) {
    return;
  }
  for (tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table->getDiskExtents(); extents->next();) {
    // Extents that are not partitions cast to null and are passed over.
    if (tavo::P<quarn::CPartition> partition = extents->current().cast<quarn::CPartition>()) {
      probeInto(contents, disk, *partition);
    }
  }
}

}  // namespace

bool partitionBytes(const quarn::CDiskExtent& partition, std::uint64_t& startBytes, std::uint64_t& lengthBytes) {
  std::uint64_t blockSize = partition.getBlockSize();
  // Zero is tested first because the division needs it; the outputs stay untouched on false.
  if (blockSize == 0 || partition.getStart() > kMaxBytes / blockSize) {
    return false;
  }
  startBytes = partition.getStart() * blockSize;
  // A length too big for 64 bits is capped, not refused: 2^55 blocks of 512 bytes would be 2^64,
  // so kMaxBytes is given.
  lengthBytes = partition.getLength() > kMaxBytes / blockSize ? kMaxBytes : partition.getLength() * blockSize;
  return true;
}

PartitionContents probePartitions(tavo::IInStream& disk, quarn::IPartitionTableReader& reader) {
  PartitionContents contents;
  probeTable(contents, disk, reader.getMBRTable());
  probeTable(contents, disk, reader.getGPTTable());
  return contents;
}

const PartitionContent* contentOf(const PartitionContents* contents, const quarn::CDiskExtent& extent) {
  if (contents == nullptr) {
    return nullptr;
  }
  auto found = contents->find(&extent);
  return found == contents->end() ? nullptr : &found->second;
}

}  // namespace quarn_inspect
