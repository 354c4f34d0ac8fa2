// Free space is searched in the usable area of the table (inside the extended partition for a logical one), past
// every partition placed before; each search passes each placed partition at most once.
#include "layout_placement.h"

#include "random_identity.h"

#include <quarn/partitions.h>

#include <tavo/errors.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace quarn::layout_input {
namespace {

// Turns a layout script into the partition tables that the writers take. placeLayout compares
// block sizes, has Placement settle a start and a size in blocks for the script's partitions, and
// builds a GPT, with a hybrid MBR where the script lists one, or an MBR from the result.
// Partitions that state both values are taken as given and registered first; the others are fitted
// around them one by one, each joining the list that later searches must avoid.
constexpr std::uint64_t kMaxUInt64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kAlignmentBytes = 1024 * 1024;
constexpr std::uint32_t kDefaultEntryCount = 128;
constexpr std::uint32_t kDefaultEntrySize = 128;
constexpr unsigned kFirstLogicalEntry = 5;

// Blocks first up to but not including end.
struct Span {
  std::uint64_t first;
  std::uint64_t end;
};

// Stops at the largest value instead of wrapping, so an oversized extent compares as running past
// the end: start 10 with size 2^64-1 gives 2^64-1, not 9.
std::uint64_t endOf(std::uint64_t start, std::uint64_t size) {
  return size > kMaxUInt64 - start ? kMaxUInt64 : start + size;
}

[[noreturn]] void refuse(const ScriptPartition& partition, const std::string& why) {
  throw tavo::CError("partition " + std::to_string(partition.entry) + " " + why);
}

// Serves one call of place(), which adds to placed as it goes. The script is held by reference and
// must outlive the object.
class Placement {
 public:
  // The area computed in the body reads blocks and blockSize, so those must be set first. A grain
  // of at least 1 keeps the remainders defined for blocks larger than 1 MiB; 512-byte blocks give
  // 2048.
  Placement(const LayoutScript& layoutScript, const quarn::CDiskGeometry& target)
      : script(layoutScript),
        blocks(target.getLength()),
        blockSize(target.getBlockSize()),
        grain(std::max<std::uint64_t>(1, kAlignmentBytes / blockSize)) {
    usable = script.label == LayoutLabel::GPT ? gptUsableArea() : Span{1, blocks};
  }

  std::vector<ScriptPartition> place() {
    std::vector<ScriptPartition> partitions = script.partitions;
    // Partitions with both values go in before the first search, so that an open one listed early
    // is not put on top of a fixed one listed later.
    for (const ScriptPartition& partition : partitions) {
      if (partition.start && partition.size) {
        placed.push_back(partition);
      }
    }
    // As sfdisk does, a partition without a start follows the one listed before it of its kind.
    std::uint64_t previousEnds[2] = {0, 0};
    for (ScriptPartition& partition : partitions) {
      std::uint64_t& previousEnd = previousEnds[isLogical(partition) ? 1 : 0];
      if (!partition.start || !partition.size) {
        placeOne(partition, previousEnd);
        placed.push_back(partition);
      }
      // Follows the listing, not the highest end: after a fixed partition low on the disk, the
      // next search starts low again.
      previousEnd = endOf(*partition.start, *partition.size);
    }
    return partitions;
  }

 private:
  // The area between the two entry arrays, as the writer makes it for the target.
  Span gptUsableArea() const {
    std::uint64_t count = script.shape.entryCount != 0 ? script.shape.entryCount : kDefaultEntryCount;
    std::uint64_t size = script.shape.entrySize != 0 ? script.shape.entrySize : kDefaultEntrySize;
    // Rounded up to whole blocks: 128 entries of 128 bytes are 16384 bytes, 32 blocks of 512 or 4
    // of 4096.
    std::uint64_t arrayBlocks = (count * size + blockSize - 1) / blockSize;
    // Block 0 holds the MBR and block 1 the header, so with 32 array blocks the default is 34.
    std::uint64_t first = script.shape.firstUsableBlock != 0 ? script.shape.firstUsableBlock : 2 + arrayBlocks;
    // Two arrays, two headers and the MBR need 67 blocks with 32-block arrays. This test stands
    // first so that the subtraction after it cannot wrap.
    if (blocks < 2 * arrayBlocks + 3 || first > blocks - arrayBlocks - 1) {
      throw tavo::CError("the target of " + std::to_string(blocks) + " blocks is too small for the GPT");
    }
    return Span{first, blocks - arrayBlocks - 1};
  }

  bool isLogical(const ScriptPartition& partition) const {
    return script.label == LayoutLabel::MBR && partition.entry >= kFirstLogicalEntry;
  }

  // A logical partition lies inside the extended partition, after the block of its own record.
  Span regionOf(const ScriptPartition& partition) const {
    if (!isLogical(partition)) {
      return usable;
    }
    // Searches what is placed so far: an extended partition with an open start or size must be
    // listed before its logical ones, while a fixed one may stand later.
    for (const ScriptPartition& other : placed) {
      if (!isLogical(other) && quarn::CMBRPartition::isExtendedMBRType(other.mbrType)) {
        return Span{endOf(*other.start, 1), endOf(*other.start, *other.size)};
      }
    }
    refuse(partition, "is a logical partition, and no extended partition is placed before it");
  }

  // The placed partitions the partition must keep clear of, in ascending order; a logical partition keeps clear of
  // the record that follows each other one, a primary one of the other primary ones.
  std::vector<Span> obstaclesOf(const ScriptPartition& partition) const {
    std::vector<Span> spans;
    for (const ScriptPartition& other : placed) {
      // Primary and logical partitions do not block each other; otherwise the extended partition
      // would be an obstacle to the logical ones inside it.
      if (isLogical(other) == isLogical(partition)) {
        std::uint64_t end = endOf(*other.start, *other.size);
        spans.push_back(Span{*other.start, isLogical(partition) ? endOf(end, 1) : end});
      }
    }
    // placeOne stops at the first obstacle beyond its candidate, which is right only in ascending
    // order.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    return spans;
  }

  std::uint64_t alignedUp(std::uint64_t block) const {
    std::uint64_t remainder = block % grain;
    return remainder == 0 ? block : endOf(block, grain - remainder);
  }

  // Where a partition that runs to next ends: before the record of the next logical partition; at the usable end,
  // as sfdisk does, on the last 1 MiB boundary before it where one lies after start.
  std::uint64_t endBefore(const ScriptPartition& partition, std::uint64_t next, const Span& region) const {
    if (next != region.end) {
      return isLogical(partition) ? next - 1 : next;
    }
    // With 2048-block grains and a usable end of 2097119, the partition ends at 2095104. One that
    // starts at 2095104 has no later boundary, so it takes the remaining 2015 blocks.
    std::uint64_t aligned = next - next % grain;
    return aligned > *partition.start ? aligned : next;
  }

  void placeOne(ScriptPartition& partition, std::uint64_t previousEnd) {
    Span region = regionOf(partition);
    std::vector<Span> obstacles = obstaclesOf(partition);
    // A given start is kept as it is, unaligned if need be. On a GPT whose usable area begins at
    // 34, the first open start becomes 2048.
    std::uint64_t start = partition.start ? *partition.start : alignedUp(std::max(region.first, previousEnd));
    // An open size asks for one block, so the partition settles in the first gap found, not the
    // largest, and grows to fill it below.
    std::uint64_t wanted = partition.size ? *partition.size : 1;
    std::uint64_t next = region.end;
    for (const Span& obstacle : obstacles) {
      if (obstacle.end <= start) {
        continue;
      }
      // The gap before this obstacle is large enough, and the obstacle's first block limits an
      // open size.
      if (obstacle.first >= endOf(start, wanted)) {
        next = std::min(next, obstacle.first);
        break;
      }
      if (partition.start) {
        refuse(partition, "starts at block " + std::to_string(start) + ", inside another partition");
      }
      // Too little room here: try again behind the obstacle, against the ones that follow.
      start = alignedUp(obstacle.end);
    }
    // The first test also catches a requested size of 0 at the very end, which the second would
    // let through.
    if (start >= region.end || endOf(start, wanted) > region.end) {
      refuse(partition, "finds no free space of " + std::to_string(wanted) + " blocks");
    }
    // Must be set before endBefore, which reads it.
    partition.start = start;
    if (!partition.size) {
      partition.size = endBefore(partition, next, region) - start;
    }
    // Reached by a requested size of 0, and by an open logical partition when the next one starts
    // one block later, since that block goes to the next one's record.
    if (*partition.size == 0) {
      refuse(partition, "finds no free space at block " + std::to_string(start));
    }
  }

  const LayoutScript& script;
  std::uint64_t blocks;
  std::uint64_t blockSize;
  std::uint64_t grain;
  Span usable{0, 0};
  // Entries here have both start and size set; the searches dereference them without a test.
  std::vector<ScriptPartition> placed;
};

tavo::CUniqueID identityOr(const tavo::CUniqueID& given) {
  return given.isZero() ? randomGUID() : given;
}

tavo::P<quarn::CMBRPartitionTable> mbrTableOf(std::uint32_t signature, std::vector<ScriptPartition> partitions,
                                               std::uint64_t blockSize) {
  // The table receives its entries in ascending number whatever order the script lists them in.
  // Start and size must be set already, also for hybrid entries, which do not pass through
  // Placement.
  std::stable_sort(partitions.begin(), partitions.end(),
                   [](const ScriptPartition& a, const ScriptPartition& b) { return a.entry < b.entry; });
  tavo::P<quarn::CMBRPartitionTable> table(new quarn::CMBRPartitionTable(signature));
  for (const ScriptPartition& partition : partitions) {
    tavo::P<quarn::CMBRPartition> entry(
        new quarn::CMBRPartition(*partition.start, *partition.size, blockSize, partition.mbrType, partition.boot));
    entry->setEntryNumber(partition.entry);
    table->add(entry.get());
  }
  return table;
}

tavo::P<quarn::CGPTPartitionTable> gptTableOf(const tavo::CUniqueID& diskID,
                                               const std::vector<ScriptPartition>& partitions,
                                               std::uint64_t blockSize) {
  tavo::P<quarn::CGPTPartitionTable> table(new quarn::CGPTPartitionTable(identityOr(diskID)));
  for (const ScriptPartition& partition : partitions) {
    tavo::String name(partition.name);
    // Bytes that are not valid UTF-8 do not survive the way into the string type and back, so a
    // difference shows them.
    if (name.toUTF8() != partition.name) {
      refuse(partition, "has a name that is not UTF-8");
    }
    tavo::P<quarn::CGPTPartition> entry(new quarn::CGPTPartition(*partition.start, *partition.size, blockSize,
                                                                 partition.gptType, name, partition.attributes,
                                                                 "", "", "", "", ""));
    entry->setGPTID(identityOr(partition.gptID));
    entry->setEntryNumber(partition.entry);
    table->add(entry.get());
  }
  return table;
}

}  // namespace

LayoutToWrite placeLayout(const LayoutScript& script, const quarn::CDiskGeometry& target) {
  std::uint64_t blockSize = target.getBlockSize();
  // A script that states no block size has 0 here, and its numbers are read as blocks of the
  // target.
  if (script.blockSize != 0 && script.blockSize != blockSize) {
    throw tavo::CError("the layout's blocks are " + std::to_string(script.blockSize) + " bytes, the target's " +
                       std::to_string(blockSize));
  }
  std::vector<ScriptPartition> partitions = Placement(script, target).place();
  LayoutToWrite layout;
  if (script.label == LayoutLabel::GPT) {
    layout.gpt = gptTableOf(script.diskID, partitions, blockSize);
    layout.shape = script.shape;
    layout.shape.lastUsableBlock = 0;
    if (!script.hybrid.empty()) {
      // A hybrid MBR without a signature gets 0, where a plain MBR gets a random one.
      layout.hybrid = mbrTableOf(script.signature.value_or(0), script.hybrid, blockSize);
    }
  } else {
    // The optional tells a signature given as 0, which is kept, from one left out.
    layout.mbr = mbrTableOf(script.signature ? *script.signature : randomSignature(), partitions, blockSize);
  }
  return layout;
}

}  // namespace quarn::layout_input
