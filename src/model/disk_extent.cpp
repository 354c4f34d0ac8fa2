// CDiskExtent: a run of blocks, its byte positions and byte-range containment.
#include <quarn/extents.h>

#include <disk_layout/block_range.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace quarn {

CDiskExtent::CDiskExtent(std::uint64_t firstBlock, std::uint64_t blockCount, std::uint64_t bytesPerBlock,
                         ExtentType extentType)
    : type(extentType), start(firstBlock), length(blockCount), blockSize(bytesPerBlock) {}

CDiskExtent::CDiskExtent(const CDiskExtent& other) = default;
CDiskExtent::CDiskExtent(CDiskExtent&& other) noexcept = default;
CDiskExtent& CDiskExtent::operator=(const CDiskExtent& other) = default;
CDiskExtent& CDiskExtent::operator=(CDiskExtent&& other) noexcept = default;
CDiskExtent::~CDiskExtent() = default;

std::uint64_t CDiskExtent::getStart() const { return start; }

std::uint64_t CDiskExtent::getLength() const { return length; }

std::uint64_t CDiskExtent::getBlockSize() const { return blockSize; }

CDiskExtent::ExtentType CDiskExtent::getExtentType() const { return type; }

std::uint64_t CDiskExtent::getEnd() const { return start + length; }

std::uint64_t CDiskExtent::getStartBytes() const { return start * blockSize; }

std::uint64_t CDiskExtent::getLengthBytes() const { return length * blockSize; }

std::uint64_t CDiskExtent::getEndBytes() const { return getEnd() * blockSize; }

void CDiskExtent::setStart(std::uint64_t newStart) { start = newStart; }

void CDiskExtent::setLength(std::uint64_t newLength) { length = newLength; }

namespace {

using disk_layout::BlockRange;

// The extent's bytes, none when its byte end (getEndBytes) does not fit in 64 bits: an end formed anyway would wrap
// to a small number and make the extent seem to lie at the start of every other.
std::optional<BlockRange> byteRangeOf(const CDiskExtent& extent) {
  const BlockRange blocks(extent.getStart(), extent.getLength());
  const std::uint64_t blockSize = extent.getBlockSize();
  if (!blocks.hasEnd() || (blockSize != 0 && blocks.end() > std::numeric_limits<std::uint64_t>::max() / blockSize)) {
    return std::nullopt;
  }
  return BlockRange(blocks.first() * blockSize, blocks.count() * blockSize);
}

}  // namespace

// Byte positions, so that extents counted in different block sizes compare; the types play no part.
bool CDiskExtent::contains(CDiskExtent* other) const {
  std::optional<BlockRange> bytes = byteRangeOf(*this);
  std::optional<BlockRange> otherBytes = byteRangeOf(*other);
  return bytes && otherBytes && bytes->contains(*otherBytes);
}

}  // namespace quarn
