// A recording test stream with a chosen size granule and buffer alignment.
#include "support/aligned_stream.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace quarn_test {

// Serves reads from a buffer in memory and logs each one before it copies a byte. The declared
// granule and alignment never restrict a read: getStreamAlignInfo reports them, and
// allReadsAligned judges the log against them afterwards. The log grows until clearReads empties
// it.
CAlignedTestStream::CAlignedTestStream(tavo::TBuffer<unsigned char> content, int granule, int align)
    : bytes(std::move(content)), sizeGranule(granule), memoryAlign(align), position(0) {}

std::uint64_t CAlignedTestStream::getPosition() const {
  return position;
}
std::uint64_t CAlignedTestStream::getLength() const {
  return bytes.getUsed();
}
bool CAlignedTestStream::isEOF() const {
  return position >= bytes.getUsed();
}
void CAlignedTestStream::setPosition(std::uint64_t newPosition) {
  position = newPosition;
}

std::size_t CAlignedTestStream::read(void* buffer, std::size_t byteCount) {
  // memoryAlign divides here, so it must not be 0.
  bool aligned = reinterpret_cast<std::uintptr_t>(buffer) % static_cast<std::uintptr_t>(memoryAlign) == 0;
  reads.push_back(Read{position, byteCount, aligned});
  // Compared first because the subtraction is unsigned: position 12 in 10 bytes would wrap to a
  // huge count.
  std::size_t available = position < bytes.getUsed() ? bytes.getUsed() - static_cast<std::size_t>(position) : 0;
  std::size_t copied = byteCount < available ? byteCount : available;
  if (copied != 0) {
    std::memcpy(buffer, bytes.getData() + position, copied);
  }
  if (byteCount > copied) {
    std::memset(static_cast<unsigned char*>(buffer) + copied, 0, byteCount - copied);
  }
  // Advances by the size asked for: 8 bytes at position 6 of 10 copy 4, return 4 and leave the
  // position at 14.
  position += byteCount;
  return copied;
}

void CAlignedTestStream::getStreamAlignInfo(int& granule, int& align, int& positionGranule) const {
  granule = sizeGranule;
  align = memoryAlign;
  positionGranule = 1;
}

const std::vector<CAlignedTestStream::Read>& CAlignedTestStream::getReads() const {
  return reads;
}

bool CAlignedTestStream::wasRead(std::uint64_t offset, std::uint64_t length) const {
  for (const Read& read : reads) {
    // Half-open ranges: a read of [512, 1024) touches [1000, 1100) but not [1024, 1100).
    if (read.position < offset + length && offset < read.position + read.size) {
      return true;
    }
  }
  return false;
}

bool CAlignedTestStream::allReadsAligned() const {
  for (const Read& read : reads) {
    if (read.size % static_cast<std::size_t>(sizeGranule) != 0 || !read.bufferAligned) {
      return false;
    }
  }
  return true;
}

void CAlignedTestStream::clearReads() {
  reads.clear();
}

tavo::TBuffer<unsigned char>& CAlignedTestStream::getBytes() {
  return bytes;
}

}  // namespace quarn_test
