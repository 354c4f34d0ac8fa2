// CDiskGeometry: a disk's length in blocks and its block size (the device query lives with the readers).
#include <quarn/extents.h>

namespace quarn {

CDiskGeometry::CDiskGeometry(std::uint64_t blockCount, std::uint64_t bytesPerBlock)
    : length(blockCount), blockSize(bytesPerBlock) {}

CDiskGeometry::CDiskGeometry(const CDiskGeometry& other) = default;
CDiskGeometry::CDiskGeometry(CDiskGeometry&& other) noexcept = default;
CDiskGeometry& CDiskGeometry::operator=(const CDiskGeometry& other) = default;
CDiskGeometry& CDiskGeometry::operator=(CDiskGeometry&& other) noexcept = default;
CDiskGeometry::~CDiskGeometry() = default;

std::uint64_t CDiskGeometry::getLength() const { return length; }

std::uint64_t CDiskGeometry::getBlockSize() const { return blockSize; }

}  // namespace quarn
