// ProbeWindow: bounded reads of a partition's first bytes, where the formats look, for the file system probe.
#include "filesystems/probe/probe_window.h"

#include "formats/stream_alignment.h"

#include <tavo/errors.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace quarn {

using disk_layout::BlockRange;

ProbeWindow::ProbeWindow(tavo::IInStream& source, std::uint64_t partitionOffsetBytes,
                         std::uint64_t partitionLengthBytes, std::uint64_t diskBlockSize)
    : stream(source),
      offsetBytes(partitionOffsetBytes),
      partitionBytes(0, partitionLengthBytes),
      blockSize(diskBlockSize) {
  tavo::IAlignedStreamBase::getAlignInfo(stream, sizeGranule, memoryAlign, positionGranule);
}

// Whole blocks of the disk, starting where the stream allows a read to start and as long as its granule asks.
ProbeWindow::Extent ProbeWindow::extentOf(std::uint64_t offset, std::size_t length) const {
  std::uint64_t startUnit = std::max<std::uint64_t>(blockSize, static_cast<std::uint64_t>(positionGranule));
  std::uint64_t position = offsetBytes + offset;
  Extent extent;
  extent.lead = static_cast<std::size_t>(position % startUnit);
  extent.position = position - extent.lead;
  extent.bytes = tavo::roundUpToGranule(tavo::roundUpToGranule(extent.lead + length, static_cast<int>(blockSize)),
                                        sizeGranule);
  return extent;
}

void ProbeWindow::readExtent(const Extent& extent, unsigned char* into) {
  try {
    stream.setPosition(extent.position);
    stream.read(into, extent.bytes);
  } catch (const tavo::CError&) {
    readFailed = true;
    failedFirstBlock = extent.position / blockSize;
    failedBlockCount = (extent.bytes + blockSize - 1) / blockSize;
    throw;
  }
}

ProbeWindow::Span ProbeWindow::read(std::uint64_t offset, std::size_t length) {
  Extent extent = extentOf(offset, length);
  Span span;
  span.lead = extent.lead;
  span.length = length;
  span.buffer = tavo::TBuffer<unsigned char>::forOverwrite(extent.bytes, memoryAlign);
  readExtent(extent, span.buffer.getData());
  return span;
}

namespace {

static_assert(probe_limits::kPrefixPieces <= sizeof(unsigned) * CHAR_BIT, "a bit of piecesRead for every piece");

std::size_t prefixPieceOf(std::uint64_t offset) {
  const std::size_t* after = std::upper_bound(std::begin(probe_limits::kPrefixPieceStarts),
                                              std::end(probe_limits::kPrefixPieceStarts), offset);
  return static_cast<std::size_t>(after - std::begin(probe_limits::kPrefixPieceStarts)) - 1;
}

}  // namespace

// The pieces are read into the prefix's buffer as calls reach them, the first 4 KiB too, so that no byte is copied
// on. A window kept to what it reached reads on only where a read already went past the first 4 KiB.
const unsigned char* ProbeWindow::prefix(std::uint64_t offset, std::size_t length) {
  if (length > probe_limits::kPrefixBytes || offset > probe_limits::kPrefixBytes - length ||
      !partitionBytes.contains(BlockRange(offset, length))) {
    return nullptr;
  }
  // Most calls look within the first 4 KiB once they are in.
  if ((piecesRead & 1u) != 0 && offset + length <= probe_limits::kFirstReadBytes) {
    return prefixBytes.getData() + offset;
  }
  bool mayRead = reading || (piecesRead & ~1u) != 0;
  if (prefixBytes.getUsed() == 0) {
    if (!mayRead) {
      return nullptr;
    }
    prefixBytes = tavo::TBuffer<unsigned char>::forOverwrite(probe_limits::kPrefixBytes, memoryAlign);
  }
  std::size_t lastPiece = prefixPieceOf(offset + length - 1);
  for (std::size_t piece = prefixPieceOf(offset); piece <= lastPiece; ++piece) {
    if ((piecesRead & (1u << piece)) != 0) {
      continue;
    }
    if (!mayRead) {
      return nullptr;
    }
    // The pieces not yet read that follow in the same call come in the same read.
    std::size_t runEnd = piece;
    while (runEnd < lastPiece && (piecesRead & (1u << (runEnd + 1))) == 0) {
      ++runEnd;
    }
    readPrefixPieces(piece, runEnd);
    piece = runEnd;
  }
  return prefixBytes.getData() + offset;
}

// Straight into the prefix's buffer where the read starts at the piece and keeps to the buffer and its alignment,
// as it does on any stream whose blocks and granules divide 4 KiB.
void ProbeWindow::readPrefixPieces(std::size_t firstPiece, std::size_t lastPiece) {
  std::uint64_t start = probe_limits::kPrefixPieceStarts[firstPiece];
  std::uint64_t end = std::min<std::uint64_t>(probe_limits::kPrefixPieceStarts[lastPiece + 1], partitionBytes.count());
  std::size_t length = static_cast<std::size_t>(end - start);
  Extent extent = extentOf(start, length);
  unsigned char* place = prefixBytes.getData() + start;
  if (extent.lead == 0 && extent.bytes <= probe_limits::kPrefixBytes - start &&
      reinterpret_cast<std::uintptr_t>(place) % static_cast<std::uintptr_t>(memoryAlign) == 0) {
    readExtent(extent, place);
  } else {
    Span span = read(start, length);
    std::memcpy(place, span.buffer.getData() + span.lead, length);
  }
  for (std::size_t piece = firstPiece; piece <= lastPiece; ++piece) {
    piecesRead |= 1u << piece;
  }
}

const unsigned char* ProbeWindow::piece(std::uint64_t offset, std::size_t length) {
  if (!reading || length > probe_limits::kMaxPieceBytes || !partitionBytes.contains(BlockRange(offset, length))) {
    return nullptr;
  }
  pieceSpan = read(offset, length);
  return pieceSpan.buffer.getData() + pieceSpan.lead;
}

const unsigned char* ProbeWindow::end(std::uint64_t offset, std::size_t length) {
  if (length > probe_limits::kMaxPieceBytes || !partitionBytes.contains(BlockRange(offset, length))) {
    return nullptr;
  }
  // The read through the end holds every byte of the partition from its start.
  if (endSpan.length != 0 && offset >= endStart) {
    return endSpan.buffer.getData() + endSpan.lead + (offset - endStart);
  }
  std::uint64_t start = offset;
  if (reading && endSpan.length == 0 && readsThroughEnd(offset, start)) {
    endSpan = read(start, static_cast<std::size_t>(partitionBytes.count() - start));
    endStart = start;
    return endSpan.buffer.getData() + endSpan.lead + (offset - start);
  }
  pieceSpan = read(offset, length);
  return pieceSpan.buffer.getData() + pieceSpan.lead;
}

// The last block holds the LDM header, which is looked for after the md superblocks.
bool ProbeWindow::readsThroughEnd(std::uint64_t offset, std::uint64_t& start) const {
  std::uint64_t length = partitionBytes.count();
  start = offset;
  if (length >= blockSize) {
    start = std::min(start, length / blockSize * blockSize - blockSize);
  }
  return length - start <= probe_limits::kMaxEndBytes;
}

std::uint64_t ProbeWindow::getLengthBytes() const {
  return partitionBytes.count();
}

std::uint64_t ProbeWindow::getBlockSize() const {
  return blockSize;
}

void ProbeWindow::keepToReachedPrefix() {
  reading = false;
}

bool ProbeWindow::getFailedRead(std::uint64_t& firstBlock, std::uint64_t& blockCount) const {
  firstBlock = failedFirstBlock;
  blockCount = failedBlockCount;
  return readFailed;
}

}  // namespace quarn
