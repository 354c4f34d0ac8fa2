// CGPTPartitionTable::readFromDiskStream: a GPT read from a disk stream into a table, from the primary header or,
// when that one is not valid, the alternate one in the last block.
#include <quarn/gpt.h>
#include <quarn/partitions.h>
#include <quarn/tables.h>

#include "formats/block_size_check.h"
#include "formats/disk_limits.h"
#include "formats/gpt_areas.h"
#include "formats/gpt_entry_array.h"
#include "formats/gpt_entry_reading.h"

#include <tavo/collections.h>
#include <tavo/errors.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quarn {
namespace {

constexpr std::uint64_t kPrimaryHeaderBlock = 1;
constexpr std::uint64_t kMaxUInt64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kUsualUsedEntries = 16;

// The header fields as the signed 32-bit numbers the format's loops compare them as.
std::int32_t asSigned32(std::uint32_t value) {
  return static_cast<std::int32_t>(value);
}

// A valid header, and the block it was read from.
struct LoadedHeader {
  CGPTHeader header;
  std::uint64_t block = 0;
};

bool isHeaderValidAt(tavo::IInStream& stream, std::uint64_t block, std::uint64_t blockSize, CGPTHeader& header) {
  stream.setPosition(block * blockSize);
  header.load(stream);
  return header.isOK();
}

// From the block already read when there is one and it holds the whole header, else from the stream.
bool isPrimaryHeaderValid(tavo::IInStream& stream, std::uint64_t blockSize, const unsigned char* primaryHeaderBlock,
                          CGPTHeader& header) {
  if (primaryHeaderBlock != nullptr && header.loadFromBlock(primaryHeaderBlock, static_cast<std::size_t>(blockSize))) {
    return header.isOK();
  }
  return isHeaderValidAt(stream, kPrimaryHeaderBlock, blockSize, header);
}

// The primary header, else the alternate one in the last block; a disk without a last block has none.
bool loadValidHeader(tavo::IInStream& stream, std::uint64_t blockSize, std::uint64_t diskLengthBlocks,
                     const unsigned char* primaryHeaderBlock, LoadedHeader& loaded) {
  loaded.block = kPrimaryHeaderBlock;
  if (isPrimaryHeaderValid(stream, blockSize, primaryHeaderBlock, loaded.header)) {
    return true;
  }
  if (diskLengthBlocks == 0 || diskLengthBlocks - 1 > kMaxUInt64 / blockSize) {
    return false;
  }
  loaded.block = diskLengthBlocks - 1;
  return isHeaderValidAt(stream, loaded.block, blockSize, loaded.header);
}

void addAreaExtents(CPartitionTable& table, std::uint64_t arrayBlocks, std::uint64_t blockSize,
                    std::uint64_t diskLengthBlocks) {
  for (const gpt::BlockRange& area :
       {gpt::frontArea(arrayBlocks, blockSize), gpt::backupArea(arrayBlocks, blockSize, diskLengthBlocks)}) {
    table.add(new CDiskExtent(area.first(), area.count(), blockSize, CDiskExtent::EXTENT_PARTITION_TABLE));
  }
}

void refuseLoading(const tavo::String& reason) {
  throw tavo::CError(reason + " Refusing to load partition information.");
}

// The array's size is bounded before it drives the walk over its entries.
void checkEntryArrayBounds(const CGPTHeader& header, std::uint64_t blockSize) {
  if (gpt::entryArrayBytes(header) > limits::kMaxGptEntryArrayBytes) {
    refuseLoading(tavo::String::format("GPT entry array too large: entry count %u x entry size %u exceeds %s bytes.",
                                       header.getEntryCount(), header.getEntrySize(),
                                       tavo::String::fromUInt64(limits::kMaxGptEntryArrayBytes).toUTF8().c_str()));
  }
  if (header.getEntryArrayStartLBA() > kMaxUInt64 / blockSize) {
    refuseLoading(tavo::String::format("GPT entry array start LBA %s lies beyond any disk.",
                                       tavo::String::fromUInt64(header.getEntryArrayStartLBA()).toUTF8().c_str()));
  }
}

// The blocks of the array that lie on the disk and in the stream: a header cannot make the loading read blocks
// beyond either end. The stream would give zeros there, and zeros hold no used entry.
std::uint64_t entryArrayBlocksPresent(const tavo::IInStream& stream, const CGPTHeader& header,
                                      std::uint64_t arrayBlocks, std::uint64_t blockSize,
                                      std::uint64_t diskLengthBlocks) {
  std::uint64_t streamBlocks = stream.getLength() / blockSize + (stream.getLength() % blockSize != 0 ? 1 : 0);
  std::uint64_t endBlocks = std::min(diskLengthBlocks, streamBlocks);
  std::uint64_t start = header.getEntryArrayStartLBA();
  std::uint64_t blocksFromStart = endBlocks > start ? endBlocks - start : 0;
  return std::min(arrayBlocks, blocksFromStart);
}

// An entry that ends before it starts is kept; its length is 0 rather than a wrapped-around count. entryNumber
// is the entry's index in the array + 1, as the partitioning tools number entries.
tavo::P<CGPTPartition> partitionOf(const unsigned char* entry, std::uint64_t blockSize, unsigned int entryNumber) {
  std::uint64_t firstLBA = gpt::entryFirstLBA(entry);
  std::uint64_t lastLBA = gpt::entryLastLBA(entry);
  std::uint64_t length = lastLBA >= firstLBA ? lastLBA - firstLBA + 1 : 0;
  tavo::CUniqueID type = tavo::CUniqueID::fromBytesLittleEndian(entry + offsetof(gpt::EntryRaw, partitionType));
  char16_t nameUnits[gpt::kNameCodeUnits];
  std::size_t nameCount = gpt::decodeEntryNameUnits(entry, nameUnits);
  tavo::P<CGPTPartition> partition(
      new CGPTPartition(firstLBA, length, blockSize, type, nameUnits, nameCount, gpt::entryAttributeFlags(entry)));
  partition->setGPTID(tavo::CUniqueID::fromBytesLittleEndian(entry + offsetof(gpt::EntryRaw, partitionID)));
  partition->setEntryNumber(entryNumber);
  return partition;
}

// A failing read of the array adds none of its partitions: those added before it are taken back. Where the CRC32 is
// asked for, an array that lies whole on the disk and in the stream, within what the layout check reads, is read to
// its last byte with its CRC32 taken, which crc receives, so that the check need not read it again; false where it
// is not.
bool addPartitions(CPartitionTable& table, tavo::IInStream& stream, const CGPTHeader& header,
                   std::uint64_t arrayBlocks, std::uint64_t blockSize, std::uint64_t diskLengthBlocks, bool crcTaken,
                   std::uint32_t& crc) {
  // A count of 0x80000000 or more is negative as the format's signed count, and reads no entry.
  std::int32_t entryCount = asSigned32(header.getEntryCount());
  if (entryCount <= 0) {
    return false;
  }
  std::int32_t entrySize = asSigned32(header.getEntrySize());
  gpt::checkEntrySizeNotTooSmall(entrySize);
  checkEntryArrayBounds(header, blockSize);
  std::uint64_t presentBlocks = entryArrayBlocksPresent(stream, header, arrayBlocks, blockSize, diskLengthBlocks);
  if (presentBlocks == 0) {
    return false;
  }
  // Entry i lies in bytes i x entrySize up to (i + 1) x entrySize; entries that do not lie wholly in the present
  // blocks (the array runs past the disk's or the stream's end) are not there.
  bool whole = crcTaken && presentBlocks == arrayBlocks &&
               gpt::entryArrayBytes(header) <= limits::kMaxCheckedEntryArrayBytes;
  gpt::EntryArrayReach reach{header.getEntryArrayStartLBA(), blockSize,
                             whole ? gpt::entryArrayBytes(header) : presentBlocks * blockSize,
                             static_cast<std::uint64_t>(entrySize), static_cast<std::uint64_t>(entryCount)};
  tavo::TArray<tavo::P<CDiskExtent>>& extents = table.getDiskExtentArray();
  const std::size_t countBefore = extents.getCount();
  // Most tables use a handful of their entries: room for that many spares the early regrowths.
  extents.reserve(countBefore + std::min<std::size_t>(static_cast<std::size_t>(entryCount), kUsualUsedEntries));
  try {
    // The array holds at most 2^31 - 1 entries, so every entry number fits an unsigned int.
    crc = gpt::walkEntryArray(stream, reach, whole ? gpt::EntryArrayCRC::Taken : gpt::EntryArrayCRC::NotTaken,
                              [&table, blockSize](const unsigned char* entry, std::uint64_t entryNumber) {
                                table.add(partitionOf(entry, blockSize, static_cast<unsigned int>(entryNumber)).get());
                              });
  } catch (...) {
    while (extents.getCount() > countBefore) {
      extents.removeAt(extents.getCount() - 1);
    }
    throw;
  }
  return whole;
}

}  // namespace

void CGPTPartitionTable::readFromDiskStream(tavo::IInStream& stream, int blockSize, std::uint64_t diskLengthBlocks,
                                            bool readDiskID, bool readPartitions, bool addGPTExtents) {
  readFromDiskStream(stream, blockSize, diskLengthBlocks, nullptr, readDiskID, readPartitions, addGPTExtents);
}

void CGPTPartitionTable::readFromDiskStream(tavo::IInStream& stream, int blockSize, std::uint64_t diskLengthBlocks,
                                            const unsigned char* primaryHeaderBlock, bool readDiskID,
                                            bool readPartitions, bool addGPTExtents) {
  checkBlockSize("CGPTPartitionTable::readFromDiskStream", blockSize);
  std::uint64_t blockBytes = static_cast<std::uint64_t>(blockSize);
  entryArrayLoaded = false;
  LoadedHeader loaded;
  const CGPTHeader& header = loaded.header;
  if (!loadValidHeader(stream, blockBytes, diskLengthBlocks, primaryHeaderBlock, loaded)) {
    throw tavo::CError(
        "GPT header AND GPT backup header seem to be corrupted. Refusing to load partition information.");
  }
  if (readDiskID) {
    diskID = header.getDiskID();
  }
  std::uint64_t arrayBlocks = gpt::entryArrayBlocks(header, blockBytes);
  if (addGPTExtents) {
    addAreaExtents(*this, arrayBlocks, blockBytes, diskLengthBlocks);
  }
  if (readPartitions) {
    std::uint32_t crc = 0;
    entryArrayLoaded =
        addPartitions(*this, stream, header, arrayBlocks, blockBytes, diskLengthBlocks, entryArrayCRCTaken, crc);
    loadedEntryArray = LoadedEntryArray{loaded.block, blockBytes, header.getEntryArrayStartLBA(),
                                        header.getEntryCount(), header.getEntrySize(), crc};
  }
}

bool CGPTPartitionTable::getLoadedEntryArray(LoadedEntryArray& array) const {
  array = loadedEntryArray;
  return entryArrayLoaded;
}

void CGPTPartitionTable::setEntryArrayCRCTaken(bool taken) {
  entryArrayCRCTaken = taken;
}

}  // namespace quarn
