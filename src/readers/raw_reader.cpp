// CPartitionTableReader_Own: reads the MBR sector and, on a protective MBR, the GPT of a drive or disk image.
#include <quarn/readers.h>
#include <quarn/stream_geometry.h>

#include "formats/block_size_check.h"
#include "formats/block_zero_road.h"
#include "formats/stream_alignment.h"

#include <tavo/buffer.h>
#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/unique_id.h>

#include <cstddef>
#include <memory>

namespace quarn {
namespace {

// Blocks 0 and 1 in one read, since block 1 holds the primary GPT header whenever block 0 is a protective MBR. A
// disk whose block 1 cannot be read is read as before, block 0 alone, so that an MBR disk with a bad block 1 still
// reads and a GPT disk fails on its header's own read. The usual block sizes (512 and 4096 bytes) at the
// alignments their streams demand are read into room on the stack, so that an MBR read makes no buffer for them.
class LeadingBlocks {
 public:
  LeadingBlocks(tavo::IInStream& stream, std::size_t blockSize) : bytes(nullptr), block1Held(false) {
    try {
      read(stream, 2 * blockSize);
      block1Held = true;
    } catch (const tavo::CError&) {
      stream.setPosition(0);
      read(stream, blockSize);
    }
  }
  LeadingBlocks(const LeadingBlocks&) = delete;
  LeadingBlocks& operator=(const LeadingBlocks&) = delete;

  const unsigned char* block0() const { return bytes; }
  // Null when block 1 could not be read.
  const unsigned char* block1(std::size_t blockSize) const { return block1Held ? bytes + blockSize : nullptr; }

 private:
  static constexpr std::size_t kInPlaceBytes = 2 * 4096;
  static constexpr std::size_t kInPlaceAlign = 4096;

  void read(tavo::IInStream& stream, std::size_t byteCount) {
    StreamAlignment alignment = getStreamAlignment(stream);
    std::size_t readBytes = tavo::roundUpToGranule(byteCount, alignment.sizeGranule);
    auto align = static_cast<std::size_t>(alignment.memoryAlign);
    if (readBytes > kInPlaceBytes || align > kInPlaceAlign) {
      onHeap = readAligned(stream, byteCount);
      bytes = onHeap.getData();
      return;
    }
    // Aligned by hand: not every compiler keeps a stack object's alignment beyond 16 bytes.
    void* start = inPlace;
    std::size_t room = sizeof(inPlace);
    unsigned char* aligned = static_cast<unsigned char*>(std::align(align, readBytes, start, room));
    stream.read(aligned, readBytes);
    bytes = aligned;
  }

  unsigned char inPlace[kInPlaceBytes + kInPlaceAlign];
  tavo::TBuffer<unsigned char> onHeap;
  const unsigned char* bytes;
  bool block1Held;
};

}  // namespace

CPartitionTableReader_Own::CPartitionTableReader_Own() = default;
CPartitionTableReader_Own::CPartitionTableReader_Own(const CPartitionTableReader_Own& other) = default;
CPartitionTableReader_Own::CPartitionTableReader_Own(CPartitionTableReader_Own&& other) noexcept
    : CPartitionTableReader_Own(static_cast<const CPartitionTableReader_Own&>(other)) {}
CPartitionTableReader_Own& CPartitionTableReader_Own::operator=(const CPartitionTableReader_Own& other) = default;
CPartitionTableReader_Own& CPartitionTableReader_Own::operator=(CPartitionTableReader_Own&& other) noexcept {
  return *this = static_cast<const CPartitionTableReader_Own&>(other);
}
CPartitionTableReader_Own::~CPartitionTableReader_Own() = default;

void CPartitionTableReader_Own::readFromDisk(const tavo::String& path) {
  tavo::P<tavo::CDiskStream> stream(new tavo::CDiskStream(path, tavo::IIOStream::ACCESS_READ, false));
  // The geometry the stream was told when it opened the disk: one open and one question, and the open's errors
  // come first as before.
  readFromStreamKeeping(*stream, geometryOfStream(*stream));
}

void CPartitionTableReader_Own::readFromStream(tavo::IInStream& stream, const CDiskGeometry& diskGeometry) {
  readFromStreamKeeping(stream, new CDiskGeometry(diskGeometry));
}

void CPartitionTableReader_Own::readFromStreamKeeping(tavo::IInStream& stream,
                                                      const tavo::P<CDiskGeometry>& diskGeometry) {
  mbrTable.reset();
  gptTable.reset();
  geometry = diskGeometry;

  int blockSize = checkedBlockSize("CPartitionTableReader_Own::readFromStream", geometry->getBlockSize());
  LeadingBlocks leadingBlocks(stream, static_cast<std::size_t>(blockSize));
  BlockZeroRoad road = findBlockZeroRoad(leadingBlocks.block0(), blockSize, ProtectiveMBRTable::Skipped);
  if (!road.leadsToGPT()) {
    mbrTable = road.mbrTable;
    return;
  }

  tavo::P<CGPTPartitionTable> gpt(new CGPTPartitionTable(tavo::CUniqueID()));
  gpt->setEntryArrayCRCTaken(entryArrayCRCTaken);
  stream.setPosition(0);
  gpt->readFromDiskStream(stream, blockSize, geometry->getLength(), leadingBlocks.block1(blockSize), true, true,
                          true);
  gptTable = gpt;
  // A hybrid MBR: other entries beside the protective one describe partitions too.
  mbrTable = road.mbrTable;
}

tavo::P<CDiskGeometry> CPartitionTableReader_Own::getDiskGeometry() {
  return geometry;
}

tavo::P<CPartitionTable> CPartitionTableReader_Own::getDefaultTable() {
  if (gptTable) {
    return gptTable;
  }
  return mbrTable;
}

tavo::P<CMBRPartitionTable> CPartitionTableReader_Own::getMBRTable() {
  return mbrTable;
}

tavo::P<CGPTPartitionTable> CPartitionTableReader_Own::getGPTTable() {
  return gptTable;
}

void CPartitionTableReader_Own::setEntryArrayCRCTaken(bool taken) {
  entryArrayCRCTaken = taken;
}

}  // namespace quarn
