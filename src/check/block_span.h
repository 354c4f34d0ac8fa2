// Runs of blocks with an inclusive last block, as the checks compare them, and the overlaps among them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn {
namespace check {

// Blocks first up to and including last; an inclusive end never wraps, even for a span that ends in the last
// block a 64-bit number can name. number names the entry in messages (1-based).
struct BlockSpan {
  std::uint64_t first;
  std::uint64_t last;
  std::uint64_t number;

  std::uint64_t getLength() const;
  bool overlaps(const BlockSpan& other) const;
  // "blocks 34 to 2081".
  std::string describe() const;
};

// The span of count blocks from first (count > 0, first + count - 1 computed without wrapping past 2^64 - 1).
BlockSpan spanOf(std::uint64_t first, std::uint64_t count, std::uint64_t number);

// Each span that begins inside an earlier one, paired with the earlier span that reaches furthest: n spans give
// fewer than n pairs, in the order of their starts.
std::vector<std::pair<BlockSpan, BlockSpan>> findOverlaps(std::vector<BlockSpan> spans);

}  // namespace check
}  // namespace quarn
