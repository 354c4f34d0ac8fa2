// ProbeWindow: bounded reads of a partition's first bytes for the file system probe.
#include "filesystems/probe/probe_window.h"

#include "formats/stream_alignment.h"

#include <tavo/errors.h>

#include <algorithm>

namespace quarn {

using disk_layout::BlockRange;

ProbeWindow::ProbeWindow(tavo::IInStream& source, std::uint64_t partitionOffsetBytes,
                         std::uint64_t partitionLengthBytes, std::uint64_t diskBlockSize)
    : stream(source),
      offsetBytes(partitionOffsetBytes),
      partitionBytes(0, partitionLengthBytes),
      blockSize(diskBlockSize) {}

// Whole blocks of the disk, starting where the stream allows a read to start and as long as its granule asks.
ProbeWindow::Span ProbeWindow::read(std::uint64_t offset, std::size_t length) {
  int sizeGranule = 1;
  int memoryAlign = 1;
  int positionGranule = 1;
  tavo::IAlignedStreamBase::getAlignInfo(stream, sizeGranule, memoryAlign, positionGranule);
  std::uint64_t startUnit = std::max<std::uint64_t>(blockSize, static_cast<std::uint64_t>(positionGranule));
  std::uint64_t position = offsetBytes + offset;
  Span span;
  span.lead = static_cast<std::size_t>(position % startUnit);
  span.length = length;
  std::size_t wholeBlocks = tavo::roundUpToGranule(span.lead + length, static_cast<int>(blockSize));
  span.buffer = tavo::TBuffer<unsigned char>::forOverwrite(tavo::roundUpToGranule(wholeBlocks, sizeGranule),
                                                           memoryAlign);
  try {
    stream.setPosition(position - span.lead);
    stream.read(span.buffer.getData(), span.buffer.getUsed());
  } catch (const tavo::CError&) {
    readFailed = true;
    failedFirstBlock = (position - span.lead) / blockSize;
    failedBlockCount = (span.buffer.getUsed() + blockSize - 1) / blockSize;
    throw;
  }
  return span;
}

const unsigned char* ProbeWindow::prefix(std::uint64_t offset, std::size_t length) {
  if (length > probe_limits::kPrefixBytes || offset > probe_limits::kPrefixBytes - length ||
      !partitionBytes.contains(BlockRange(offset, length))) {
    return nullptr;
  }
  if (offset + length > prefixSpan.length) {
    if (!reading) {
      return nullptr;
    }
    std::size_t wanted = offset + length <= probe_limits::kFirstReadBytes ? probe_limits::kFirstReadBytes
                                                                          : probe_limits::kPrefixBytes;
    prefixSpan = read(0, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, partitionBytes.count())));
  }
  return prefixSpan.buffer.getData() + prefixSpan.lead + offset;
}

const unsigned char* ProbeWindow::piece(std::uint64_t offset, std::size_t length) {
  if (!reading || length > probe_limits::kMaxPieceBytes || !partitionBytes.contains(BlockRange(offset, length))) {
    return nullptr;
  }
  pieceSpan = read(offset, length);
  return pieceSpan.buffer.getData() + pieceSpan.lead;
}

std::uint64_t ProbeWindow::getLengthBytes() const {
  return partitionBytes.count();
}

std::uint64_t ProbeWindow::getBlockSize() const {
  return blockSize;
}

void ProbeWindow::keepToWhatWasRead() {
  reading = false;
}

bool ProbeWindow::getFailedRead(std::uint64_t& firstBlock, std::uint64_t& blockCount) const {
  firstBlock = failedFirstBlock;
  blockCount = failedBlockCount;
  return readFailed;
}

}  // namespace quarn
