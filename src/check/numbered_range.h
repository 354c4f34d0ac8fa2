// The runs of blocks the checks compare: a table entry's blocks with the number messages name it by, the text of a
// run, and the overlaps among runs.
#pragma once

#include <disk_layout/block_range.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn {
namespace check {

using disk_layout::BlockRange;

// The blocks of one entry, and the entry's number (1-based) as messages name it.
struct NumberedRange {
  BlockRange blocks;
  std::uint64_t number;
};

// "blocks 34 to 2081", of a range that is not empty.
std::string describe(const BlockRange& range);

// Each range that begins inside an earlier one, paired with the earlier range that reaches furthest: n ranges give
// fewer than n pairs, in the order of their starts. The ranges are not empty.
std::vector<std::pair<NumberedRange, NumberedRange>> findOverlaps(std::vector<NumberedRange> ranges);

}  // namespace check
}  // namespace quarn
