// The writes laid over each read, oldest first, so that a later write wins where two overlap.
#include "overlay_stream.h"

#include <tavo/errors.h>

#include <algorithm>
#include <cstring>

namespace quarn::layout_input {

// Records writes in memory and merges them into what is read from the disk below. read and write
// both start at the stream's own position and advance it, so a caller that wants to see its own
// write must seek back first.
OverlayStream::OverlayStream(tavo::IInStream& base) : disk(base), writtenBytes(0), position(0) {}

std::uint64_t OverlayStream::getPosition() const {
  return position;
}

std::uint64_t OverlayStream::getLength() const {
  return disk.getLength();
}

bool OverlayStream::isEOF() const {
  return position >= getLength();
}

void OverlayStream::setPosition(std::uint64_t newPosition) {
  position = newPosition;
}

std::size_t OverlayStream::read(void* buffer, std::size_t byteCount) {
  std::uint64_t length = getLength();
  std::size_t count = position >= length ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(byteCount, length - position));
  // The disk's own position is set anew for each read, as this stream's position moves separately.
  disk.setPosition(position);
  std::size_t fromDisk = count != 0 ? disk.read(buffer, count) : 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  // Bytes the disk did not deliver read as zero, unless a recorded write covers them.
  std::fill(bytes + fromDisk, bytes + count, 0);
  for (const Written& written : writes) {
    // The overlap of the two ranges: for a read of 1024 bytes at 512 and a write of 1024 at 1024,
    // bytes 1024 to 1535 are copied to offset 512 of the buffer.
    std::uint64_t first = std::max(position, written.position);
    std::uint64_t end = std::min(position + count, written.position + written.bytes.size());
    if (first < end) {
      std::memcpy(bytes + (first - position), written.bytes.data() + (first - written.position),
                  static_cast<std::size_t>(end - first));
    }
  }
  position += count;
  return count;
}

std::size_t OverlayStream::write(const void* buffer, std::size_t byteCount, int) {
  // Testing the position first keeps the subtraction from wrapping.
  if (position > getLength() || byteCount > getLength() - position) {
    throw tavo::CError("a write at byte " + tavo::String::fromUInt64(position) + " runs past the disk's end");
  }
  // Rewriting the same bytes counts again, since each write is stored whole.
  if (byteCount > kMaxWrittenBytes - writtenBytes) {
    throw tavo::CError("the layout's writes exceed " + tavo::String::fromUInt64(kMaxWrittenBytes) + " bytes");
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  writes.push_back(Written{position, std::vector<unsigned char>(bytes, bytes + byteCount)});
  writtenBytes += byteCount;
  position += byteCount;
  return byteCount;
}

const tavo::IAlignedStreamBase* OverlayStream::getAlignedStreamBase() const {
  return disk.getAlignedStreamBase();
}

}  // namespace quarn::layout_input
