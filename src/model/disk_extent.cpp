// CDiskExtent: a run of blocks, its byte positions and byte-range containment.
#include <quarn/extents.h>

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

// Byte positions, so that extents counted in different block sizes compare; the types play no part.
bool CDiskExtent::contains(CDiskExtent* other) const {
  return other->getStartBytes() >= getStartBytes() && other->getEndBytes() <= getEndBytes();
}

}  // namespace quarn
