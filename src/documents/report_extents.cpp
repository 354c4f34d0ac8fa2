// The system reader's unclaimed pieces are found as the reader makes them: the blocks of 0 to 62 that the extents
// before them leave, appended last in ascending order. The free runs come of one sweep over the extents by start,
// since a hostile entry array holds millions of extents that a subtraction piece by piece would walk again each.
#include "report_extents.h"

#include <quarn/extents.h>
#include <quarn/partitions.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace quarn::documents {
namespace {

constexpr std::uint64_t kFirstBlocks = 63;

bool isUnclaimedCandidate(const tavo::P<quarn::CDiskExtent>& extent) {
  return extent->getExtentType() == quarn::CDiskExtent::EXTENT_PARTITION_TABLE &&
         !extent.cast<quarn::CPartition>() && extent->getStart() < kFirstBlocks &&
         extent->getLength() <= kFirstBlocks - extent->getStart();
}

bool piecesAre(const quarn::CDiskExtentSetDifference& pieces, const std::vector<ReportExtent>& extents,
               std::size_t first) {
  std::size_t index = first;
  for (auto piece = pieces.getExtents(); piece->next(); ++index) {
    if (index == extents.size() || piece->current()->getStart() != extents[index].extent->getStart() ||
        piece->current()->getLength() != extents[index].extent->getLength()) {
      return false;
    }
  }
  return index == extents.size();
}

// The unclaimed pieces are a tail of candidates after the first extent, the MBR sector or the primary GPT area
// that always covers block 0; a tail holds fewer pieces than there are blocks.
void markUnclaimed(std::vector<ReportExtent>& extents) {
  std::size_t tail = extents.size();
  while (tail > 1 && extents.size() - tail < kFirstBlocks && isUnclaimedCandidate(extents[tail - 1].extent)) {
    --tail;
  }
  if (tail == extents.size()) {
    return;
  }
  quarn::CDiskExtent universe(0, kFirstBlocks, extents[0].extent->getBlockSize(),
                              quarn::CDiskExtent::EXTENT_PARTITION_TABLE);
  quarn::CDiskExtentSetDifference pieces(&universe);
  for (std::size_t index = 0; index < tail; ++index) {
    pieces.subtract(extents[index].extent.get());
  }
  for (std::size_t first = tail; first < extents.size(); ++first) {
    if (piecesAre(pieces, extents, first)) {
      for (std::size_t index = first; index < extents.size(); ++index) {
        extents[index].role = ExtentRole::Unclaimed;
      }
      return;
    }
    pieces.subtract(extents[first].extent.get());
  }
}

// The exclusive end, held at the last block number where a hostile length runs past it.
std::uint64_t endOf(const quarn::CDiskExtent& extent) {
  std::uint64_t start = extent.getStart();
  std::uint64_t length = extent.getLength();
  return length <= std::numeric_limits<std::uint64_t>::max() - start ? start + length
                                                                     : std::numeric_limits<std::uint64_t>::max();
}

void addFreeRun(std::vector<ReportExtent>& extents, std::uint64_t start, std::uint64_t end,
                std::uint64_t blockSize) {
  if (start < end) {
    tavo::P<quarn::CDiskExtent> run(
        new quarn::CDiskExtent(start, end - start, blockSize, quarn::CDiskExtent::EXTENT_PARTITION_TABLE));
    extents.push_back({run, ExtentRole::Free});
  }
}

// The blocks of the disk before, between and after the extents; blocks past the disk's end are not the disk's.
void addFreeRuns(std::vector<ReportExtent>& extents, const quarn::CDiskGeometry& disk) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
  covered.reserve(extents.size());
  for (const ReportExtent& extent : extents) {
    covered.emplace_back(extent.extent->getStart(), endOf(*extent.extent));
  }
  std::sort(covered.begin(), covered.end());
  const std::uint64_t diskEnd = disk.getLength();
  std::uint64_t next = 0;
  for (const auto& run : covered) {
    if (next >= diskEnd) {
      return;
    }
    addFreeRun(extents, next, std::min(run.first, diskEnd), disk.getBlockSize());
    next = std::max(next, run.second);
  }
  addFreeRun(extents, next, diskEnd, disk.getBlockSize());
}

}  // namespace

std::vector<ReportExtent> reportExtents(const tavo::P<quarn::CPartitionTable>& table, bool fromSystem,
                                        const quarn::CDiskGeometry* disk) {
  std::vector<ReportExtent> extents;
  for (auto walk = table->getDiskExtents(); walk->next();) {
    extents.push_back({walk->current(), ExtentRole::Model});
  }
  if (fromSystem && !extents.empty()) {
    markUnclaimed(extents);
  }
  if (disk != nullptr) {
    addFreeRuns(extents, *disk);
  }
  return extents;
}

const quarn::CDiskGeometry* freeRunsOf(quarn::IPartitionTableReader& reader,
                                       const tavo::P<quarn::CPartitionTable>& table) {
  return table && table == reader.getDefaultTable() ? reader.getDiskGeometry().get() : nullptr;
}

}  // namespace quarn::documents
