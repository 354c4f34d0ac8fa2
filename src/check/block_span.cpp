// BlockSpan: comparing runs of blocks without wrapping, and finding the overlaps among them in one sweep.
#include "check/block_span.h"

#include "check/finding_list.h"

#include <algorithm>
#include <limits>

namespace quarn {
namespace check {

// A span covering all 2^64 blocks has no length that fits; it never comes from a table (first is at least 1).
std::uint64_t BlockSpan::getLength() const {
  return last - first + 1;
}

bool BlockSpan::overlaps(const BlockSpan& other) const {
  return first <= other.last && other.first <= last;
}

std::string BlockSpan::describe() const {
  return "blocks " + decimal(first) + " to " + decimal(last);
}

BlockSpan spanOf(std::uint64_t first, std::uint64_t count, std::uint64_t number) {
  std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - first;
  std::uint64_t last = count - 1 <= room ? first + (count - 1) : std::numeric_limits<std::uint64_t>::max();
  return BlockSpan{first, last, number};
}

std::vector<std::pair<BlockSpan, BlockSpan>> findOverlaps(std::vector<BlockSpan> spans) {
  std::stable_sort(spans.begin(), spans.end(),
                   [](const BlockSpan& left, const BlockSpan& right) { return left.first < right.first; });
  std::vector<std::pair<BlockSpan, BlockSpan>> overlaps;
  for (std::size_t i = 1, furthest = 0; i < spans.size(); ++i) {
    if (spans[i].first <= spans[furthest].last) {
      overlaps.emplace_back(spans[furthest], spans[i]);
    }
    if (spans[i].last > spans[furthest].last) {
      furthest = i;
    }
  }
  return overlaps;
}

}  // namespace check
}  // namespace quarn
