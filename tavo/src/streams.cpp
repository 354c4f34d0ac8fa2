// Alignment needs of streams, granule rounding, and CBufferStream over a caller's buffer.
#include <tavo/streams.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace tavo {

namespace {

// A declared need below 1 would make rounding meaningless; such a stream is taken to need nothing.
int atLeastOne(int value) { return value < 1 ? 1 : value; }

std::size_t grownCapacity(std::size_t capacity, std::size_t needed, double growFactor) {
  double grown = static_cast<double>(capacity) * growFactor;
  // Half the address space is far beyond any allocation that can succeed, and converts back exactly.
  double limit = static_cast<double>(std::numeric_limits<std::size_t>::max() / 2);
  if (!(grown > static_cast<double>(needed)) || grown >= limit) {
    return needed;
  }
  return static_cast<std::size_t>(grown);
}

}  // namespace

const IAlignedStreamBase* IStreamBase::getAlignedStreamBase() const {
  return dynamic_cast<const IAlignedStreamBase*>(this);
}

void IAlignedStreamBase::getAlignInfo(const IStreamBase& stream, int& sizeGranule, int& memoryAlign,
                                      int& positionGranule) {
  sizeGranule = 1;
  memoryAlign = 1;
  positionGranule = 1;
  if (const IAlignedStreamBase* aligned = stream.getAlignedStreamBase()) {
    aligned->getStreamAlignInfo(sizeGranule, memoryAlign, positionGranule);
    sizeGranule = atLeastOne(sizeGranule);
    memoryAlign = atLeastOne(memoryAlign);
    positionGranule = atLeastOne(positionGranule);
  }
}

std::size_t roundUpToGranule(std::size_t byteCount, int granule) {
  if (granule < 1) {
    throw CInvalidArgError("roundUpToGranule", "granule is not positive",
                           CProps().add("granule", String::format("%d", granule)));
  }
  std::size_t step = static_cast<std::size_t>(granule);
  std::size_t remainder = byteCount % step;
  if (remainder == 0) {
    return byteCount;
  }
  std::size_t padding = step - remainder;
  if (byteCount > std::numeric_limits<std::size_t>::max() - padding) {
    throw CError("byte count too large to round up to the granule", String(), -1,
                 CProps().add("byteCount", String::fromUInt64(byteCount))
                     .add("granule", String::format("%d", granule)));
  }
  return byteCount + padding;
}

CBufferStream::CBufferStream(TBuffer<unsigned char>& streamBuffer, double streamGrowFactor)
    : buffer(streamBuffer), growFactor(streamGrowFactor), position(0) {}

std::uint64_t CBufferStream::getPosition() const { return position; }

// A buffer stream declares no needs; a class derived from it may, and is cast like any other stream.
const IAlignedStreamBase* CBufferStream::getAlignedStreamBase() const {
  return typeid(*this) == typeid(CBufferStream) ? nullptr : IStreamBase::getAlignedStreamBase();
}

std::uint64_t CBufferStream::getLength() const { return buffer.getUsed(); }

bool CBufferStream::isEOF() const { return position >= buffer.getUsed(); }

void CBufferStream::setPosition(std::uint64_t newPosition) { position = newPosition; }

std::size_t CBufferStream::read(void* target, std::size_t byteCount) {
  std::uint64_t used = buffer.getUsed();
  std::uint64_t available = position < used ? used - position : 0;
  std::size_t copied = static_cast<std::size_t>(std::min<std::uint64_t>(available, byteCount));
  unsigned char* bytes = static_cast<unsigned char*>(target);
  if (copied != 0) {
    std::memcpy(bytes, buffer.getData() + position, copied);
  }
  if (byteCount != copied) {
    std::memset(bytes + copied, 0, byteCount - copied);
  }
  position += copied;
  return copied;
}

std::size_t CBufferStream::write(const void* source, std::size_t byteCount, int) {
  if (byteCount == 0) {
    return 0;
  }
  std::uint64_t maxBytes = std::numeric_limits<std::size_t>::max();
  if (position > maxBytes || byteCount > maxBytes - position) {
    throw CError("write beyond the addressable size of a buffer", String(), -1,
                 CProps().add("position", String::fromUInt64(position))
                     .add("byteCount", String::fromUInt64(byteCount)));
  }
  std::size_t end = static_cast<std::size_t>(position) + byteCount;
  if (end > buffer.getUsed()) {
    if (end > buffer.getCapacity()) {
      // Fresh storage is zeroed, so the growth and any gap before the position read as zeros.
      buffer.setUsed(grownCapacity(buffer.getCapacity(), end, growFactor));
    }
    buffer.setUsed(end);
  }
  std::memcpy(buffer.getData() + position, source, byteCount);
  position = end;
  return byteCount;
}

}  // namespace tavo
