// The system reader's unclaimed pieces are found as the reader makes them: the blocks of 0 to 62 that the extents
// before them leave, appended last in ascending order.
#include "report_extents.h"

#include <quarn/extents.h>
#include <quarn/partitions.h>

#include <cstddef>
#include <cstdint>

namespace quarn_inspect {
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

}  // namespace

std::vector<ReportExtent> reportExtents(const tavo::P<quarn::CPartitionTable>& table, bool fromSystem) {
  std::vector<ReportExtent> extents;
  for (auto walk = table->getDiskExtents(); walk->next();) {
    extents.push_back({walk->current(), ExtentRole::Model});
  }
  if (fromSystem && !extents.empty()) {
    markUnclaimed(extents);
  }
  return extents;
}

}  // namespace quarn_inspect
