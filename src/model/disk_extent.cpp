// CDiskExtent: a run of blocks, its byte positions and byte-range containment.
#include <quarn/extents.h>

#include <cstdint>
#include <limits>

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

// The extent's first byte and the byte after it, false when the end does not fit in 64 bits: an end formed
// anyway would wrap to a small number and make the extent seem to lie at the start of every other.
bool byteRangeOf(const CDiskExtent& extent, std::uint64_t& startBytes, std::uint64_t& endBytes) {
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t blockSize = extent.getBlockSize();
  if (extent.getLength() > limit - extent.getStart()) {
    return false;
  }
  const std::uint64_t endBlock = extent.getStart() + extent.getLength();
  if (blockSize != 0 && endBlock > limit / blockSize) {
    return false;
  }
  startBytes = extent.getStart() * blockSize;
  endBytes = endBlock * blockSize;
  return true;
}

}  // namespace

// Byte positions, so that extents counted in different block sizes compare; the types play no part.
bool CDiskExtent::contains(CDiskExtent* other) const {
  std::uint64_t startBytes = 0;
  std::uint64_t endBytes = 0;
  std::uint64_t otherStartBytes = 0;
  std::uint64_t otherEndBytes = 0;
  return byteRangeOf(*this, startBytes, endBytes) && byteRangeOf(*other, otherStartBytes, otherEndBytes) &&
         otherStartBytes >= startBytes && otherEndBytes <= endBytes;
}

}  // namespace quarn
