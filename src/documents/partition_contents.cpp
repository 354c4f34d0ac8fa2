// Probing the partitions of a disk's tables for their file systems.
#include "partition_contents.h"

#include "extended_partition.h"

#include <quarn/filesystem_probe.h>
#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <tavo/errors.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quarn::documents {
namespace {

// Walks a reader's MBR table and then its GPT table, probes the partitions for file systems and
// files each result under the partition's address. Block numbers become a byte range first;
// partitions that are extended, empty or beyond 64-bit addressing are passed over. A failed read
// or a clash of signatures becomes a warning line and the walk goes on. Since the keys are bare
// pointers, a lookup succeeds only with the same extent object that was probed, not with an equal
// copy.
constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::uint64_t>::max();

std::vector<std::string> signatureNames(const quarn::CFileSystemProbe& probe) {
  std::vector<std::string> names;
  for (quarn::CFileSystemProbe::FileSystem signature : probe.getSignatures()) {
    names.push_back(quarn::CFileSystemProbe::getFileSystemName(signature).toUTF8());
  }
  return names;
}

std::string joined(const std::vector<std::string>& names, const char* separator) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : separator) + name;
  }
  return text;
}

std::string partitionName(const quarn::CPartition& partition) {
  std::string name = "partition ";
  // Entry number 0 is left out of the text: "partition 2 at block 2048" against "partition at
  // block 2048".
  if (partition.getEntryNumber() != 0) {
    name += std::to_string(partition.getEntryNumber()) + " ";
  }
  return name + "at block " + std::to_string(partition.getStart());
}

// The last block named is inclusive: first block 8 with a count of 4 gives "blocks 8 to 11".
std::string blocksText(std::uint64_t firstBlock, std::uint64_t blockCount) {
  return blockCount > 1 ? "blocks " + std::to_string(firstBlock) + " to " + std::to_string(firstBlock + blockCount - 1)
                        : "block " + std::to_string(firstBlock);
}

// What the probe found before its read failed stays in the table; the line says which read failed and why.
std::string readFailureWarning(const quarn::CPartition& partition, const quarn::CFileSystemProbe& probe,
                               const tavo::CError& error) {
  std::uint64_t firstBlock = 0;
  std::uint64_t blockCount = 0;
  std::string warning = partitionName(partition) + ": ";
  // When the probe reports no failed read, the block range is left out and the error's text
  // follows the name directly.
  if (probe.getFailedRead(firstBlock, blockCount)) {
    warning += "reading its " + blocksText(firstBlock, blockCount) + " failed: ";
  }
  warning += error.toString().toUTF8();
  if (probe.getFileSystem() == quarn::CFileSystemProbe::FILE_SYSTEM_UNKNOWN) {
    return warning + "; its file system is not known";
  }
  return warning + "; " + probe.getFileSystemName().toUTF8() + " is named from the blocks read before";
}

PartitionContent probedContent(const quarn::CFileSystemProbe& probe) {
  return PartitionContent{probe.getFileSystemName().toUTF8(), probe.getLabel().toUTF8(), probe.getUUID().toUTF8(),
                          signatureNames(probe)};
}

void probeInto(PartitionContents& contents, tavo::IInStream& disk, const quarn::CPartition& partition,
               std::vector<std::string>& warnings) {
  std::uint64_t startBytes = 0;
  std::uint64_t lengthBytes = 0;
  // partitionBytes comes last because it also fills the two byte values, which the probe needs
  // once all three tests let the partition through.
  if (isExtendedPartition(partition) || partition.getLength() == 0 ||
      !partitionBytes(partition, startBytes, lengthBytes)) {
    return;
  }
  // Declared outside the try block so that the handler can still read what was found before the
  // error.
  quarn::CFileSystemProbe probe;
  try {
    probe.probe(disk, startBytes, lengthBytes, static_cast<int>(partition.getBlockSize()));
  } catch (const tavo::CError& error) {
    warnings.push_back(readFailureWarning(partition, probe, error));
    contents[&partition] = probedContent(probe);
    return;
  }
  PartitionContent content = probedContent(probe);
  if (content.signatures.size() > 1) {
    warnings.push_back(partitionName(partition) + " holds the signatures of " + joined(content.signatures, " and ") +
                       ": neither file system is named, as the systems would not mount it as either");
  }
  contents[&partition] = content;
}

void probeTable(PartitionContents& contents, tavo::IInStream& disk, const tavo::P<quarn::CPartitionTable>& table,
                std::vector<std::string>& warnings) {
  if (!table) {
    return;
  }
  for (tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table->getDiskExtents(); extents->next();) {
    // The cast gives null for an extent that is not a partition, and such extents are skipped.
    if (tavo::P<quarn::CPartition> partition = extents->current().cast<quarn::CPartition>()) {
      probeInto(contents, disk, *partition, warnings);
    }
  }
}

}  // namespace

bool partitionBytes(const quarn::CDiskExtent& partition, std::uint64_t& startBytes, std::uint64_t& lengthBytes) {
  std::uint64_t blockSize = partition.getBlockSize();
  // The zero test guards the division. With 512-byte blocks the largest start accepted is 2^55 -
  // 1, as 2^55 blocks would be 2^64 bytes; on false neither output is written.
  if (blockSize == 0 || partition.getStart() > kMaxBytes / blockSize) {
    return false;
  }
  startBytes = partition.getStart() * blockSize;
  lengthBytes = partition.getLength() > kMaxBytes / blockSize ? kMaxBytes : partition.getLength() * blockSize;
  return true;
}

PartitionContents probePartitions(tavo::IInStream& disk, quarn::IPartitionTableReader& reader,
                                  std::vector<std::string>& warnings) {
  PartitionContents contents;
  probeTable(contents, disk, reader.getMBRTable(), warnings);
  probeTable(contents, disk, reader.getGPTTable(), warnings);
  return contents;
}

std::string shownFileSystem(const PartitionContent& content) {
  return content.signatures.size() > 1 ? joined(content.signatures, "/") + "?" : content.fileSystem;
}

// The pointer returned leads into the map, so it lasts only as long as the entry does.
const PartitionContent* contentOf(const PartitionContents* contents, const quarn::CDiskExtent& extent) {
  if (contents == nullptr) {
    return nullptr;
  }
  auto found = contents->find(&extent);
  return found == contents->end() ? nullptr : &found->second;
}

}  // namespace quarn::documents
