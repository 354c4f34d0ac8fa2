// KeptReadsStream: the disk's reads, each later read of bytes already read answered from memory.
#include "kept_reads_stream.h"

#include <algorithm>
#include <cstring>

namespace quarn::documents {

// Wraps a disk stream without a position of its own: seeking, length and end-of-file go straight
// to the disk, whose position is the one both share. A read is answered from memory only if a
// single kept read covers it whole; otherwise it goes to the disk and its result is offered for
// keeping.
KeptReadsStream::KeptReadsStream(tavo::IInStream& diskStream) : disk(diskStream), keptBytes(0), keeping(true) {}

void KeptReadsStream::stopKeeping() {
  kept.clear();
  kept.shrink_to_fit();
  keeping = false;
}

std::uint64_t KeptReadsStream::getPosition() const {
  return disk.getPosition();
}

std::uint64_t KeptReadsStream::getLength() const {
  return disk.getLength();
}

bool KeptReadsStream::isEOF() const {
  return disk.isEOF();
}

void KeptReadsStream::setPosition(std::uint64_t position) {
  disk.setPosition(position);
}

// The position moves as the disk's own read would have moved it: past the bytes the disk had.
std::size_t KeptReadsStream::read(void* buffer, std::size_t byteCount) {
  std::uint64_t position = disk.getPosition();
  if (const KeptRead* repeated = find(position, byteCount)) {
    std::size_t offset = static_cast<std::size_t>(position - repeated->position);
    std::memcpy(buffer, repeated->bytes.data() + offset, byteCount);
    // With 1024 bytes kept at 0, of which the disk had 600, a read of 512 at 512 returns 88 and
    // one at 700 returns 0; without the comparison the unsigned subtraction would wrap.
    std::size_t readBytes = repeated->readBytes > offset ? std::min(byteCount, repeated->readBytes - offset) : 0;
    disk.setPosition(position + readBytes);
    return readBytes;
  }
  std::size_t readBytes = disk.read(buffer, byteCount);
  keep(position, buffer, byteCount, readBytes);
  return readBytes;
}

const tavo::IAlignedStreamBase* KeptReadsStream::getAlignedStreamBase() const {
  return disk.getAlignedStreamBase();
}

const KeptReadsStream::KeptRead* KeptReadsStream::find(std::uint64_t position, std::size_t byteCount) const {
  for (const KeptRead& read : kept) {
    // Compares by subtraction, each guarded by the test before it, because position plus byteCount
    // could overflow.
    if (position >= read.position && position - read.position <= read.bytes.size() &&
        byteCount <= read.bytes.size() - (position - read.position)) {
      return &read;
    }
  }
  return nullptr;
}

void KeptReadsStream::keep(std::uint64_t position, const void* buffer, std::size_t byteCount,
                           std::size_t readBytes) {
  // keptBytes grows only by amounts that pass this test, so the budget subtraction cannot wrap.
  if (!keeping || byteCount == 0 || byteCount > kMaxKeptReadBytes || byteCount > kKeptBytesBudget - keptBytes) {
    return;
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  kept.push_back(KeptRead{position, std::vector<unsigned char>(bytes, bytes + byteCount), readBytes});
  keptBytes += byteCount;
}

}  // namespace quarn::documents
