// The text of a run of blocks, and the overlaps among the runs of a table's entries found in one sweep.
#include "check/numbered_range.h"

#include "check/finding_list.h"

#include <algorithm>

namespace quarn {
namespace check {

std::string describe(const BlockRange& range) {
  return "blocks " + decimal(range.first()) + " to " + decimal(range.last());
}

std::vector<std::pair<NumberedRange, NumberedRange>> findOverlaps(std::vector<NumberedRange> ranges) {
  std::stable_sort(ranges.begin(), ranges.end(), [](const NumberedRange& left, const NumberedRange& right) {
    return left.blocks.first() < right.blocks.first();
  });
  std::vector<std::pair<NumberedRange, NumberedRange>> overlaps;
  for (std::size_t i = 1, furthest = 0; i < ranges.size(); ++i) {
    if (ranges[i].blocks.first() <= ranges[furthest].blocks.last()) {
      overlaps.emplace_back(ranges[furthest], ranges[i]);
    }
    if (ranges[i].blocks.last() > ranges[furthest].blocks.last()) {
      furthest = i;
    }
  }
  return overlaps;
}

}  // namespace check
}  // namespace quarn
