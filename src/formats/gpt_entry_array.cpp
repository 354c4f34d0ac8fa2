// walkEntryArray: a GPT entry array read piece by piece, its used entries decoded as the pieces pass by and, when
// asked, its CRC32 taken over every byte, runs of zeros passed by both at once.
#include "formats/gpt_entry_array.h"

#include "formats/crc32.h"
#include "formats/disk_limits.h"
#include "formats/gpt_layout.h"
#include "formats/stream_alignment.h"

#include <tavo/buffer.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quarn {
namespace gpt {
namespace {

// Decodes each entry's first 128 bytes as the stretches of the array pass by: in place where a stretch holds them
// whole, gathered first where they cross from one stretch into the next.
class UsedEntryCollector {
 public:
  UsedEntryCollector(std::uint64_t entryStride, std::uint64_t entryCount, const UsedEntryVisitor& visitor)
      : stride(entryStride), count(entryCount), visit(visitor), next(0), entry() {}

  // The stretchBytes bytes at stretchStart of the array, all zero where stretch is null: the entries such a
  // stretch holds whole are unused, and need no decoding.
  void take(const unsigned char* stretch, std::uint64_t stretchStart, std::uint64_t stretchBytes) {
    std::uint64_t stretchEnd = stretchStart + stretchBytes;
    while (next < count) {
      std::uint64_t entryStart = next * stride;
      std::uint64_t entryEnd = entryStart + kEntryBytes;
      if (entryStart >= stretchEnd) {
        return;
      }
      if (entryStart >= stretchStart && entryEnd <= stretchEnd) {
        // This entry and those after it that the stretch holds whole, most of them unused.
        std::uint64_t wholeEnd = std::min(count, (stretchEnd - kEntryBytes) / stride + 1);
        for (; stretch != nullptr && next < wholeEnd; ++next) {
          decode(stretch + (next * stride - stretchStart));
        }
        next = wholeEnd;
        continue;
      }
      std::uint64_t from = std::max(entryStart, stretchStart);
      std::uint64_t to = std::min(entryEnd, stretchEnd);
      if (from < to && stretch != nullptr) {
        std::memcpy(entry + (from - entryStart), stretch + (from - stretchStart), static_cast<std::size_t>(to - from));
      } else if (from < to) {
        std::memset(entry + (from - entryStart), 0, static_cast<std::size_t>(to - from));
      }
      if (entryEnd > stretchEnd) {
        return;
      }
      decode(entry);
      ++next;
    }
  }

  bool isDone() const { return next == count; }
  // The offset in the array of the first entry not yet decoded.
  std::uint64_t nextEntryStart() const { return next * stride; }

 private:
  void decode(const unsigned char* bytes) {
    if (isEntryUsed(bytes)) {
      visit(bytes, next + 1);
    }
  }

  const std::uint64_t stride;
  const std::uint64_t count;
  const UsedEntryVisitor& visit;
  std::uint64_t next;
  unsigned char entry[kEntryBytes];
};

// The array read one piece of whole blocks at a time into one buffer, no larger than the bytes read.
class EntryArrayPieces {
 public:
  EntryArrayPieces(tavo::IInStream& diskStream, const EntryArrayReach& arrayReach)
      : stream(diskStream),
        reach(arrayReach),
        pieceBytes(std::min(std::max<std::uint64_t>(1, limits::kGptEntryArrayPieceBytes / reach.blockSize),
                            (reach.readBytes + reach.blockSize - 1) / reach.blockSize) *
                   reach.blockSize),
        alignment(getStreamAlignment(stream)),
        // Each read fills the bytes it asks for (a stream zeroes what it does not have), so no zeroing first.
        piece(tavo::TBuffer<unsigned char>::forOverwrite(
            tavo::roundUpToGranule(static_cast<std::size_t>(pieceBytes), alignment.sizeGranule),
            alignment.memoryAlign)) {}

  // Reads the piece from offset, a block boundary before the end of the bytes read, and gives its length: a whole
  // piece, or what is left of the bytes read.
  std::uint64_t readFrom(std::uint64_t offset) {
    std::uint64_t length = std::min(pieceBytes, reach.readBytes - offset);
    stream.setPosition(reach.startLBA * reach.blockSize + offset);
    stream.read(piece.getData(), tavo::roundUpToGranule(static_cast<std::size_t>(length), alignment.sizeGranule));
    return length;
  }
  const unsigned char* bytes() const { return piece.getData(); }

 private:
  tavo::IInStream& stream;
  const EntryArrayReach reach;
  const std::uint64_t pieceBytes;
  const StreamAlignment alignment;
  tavo::TBuffer<unsigned char> piece;
};

}  // namespace

std::uint64_t entryArrayBytes(const CGPTHeader& header) {
  return static_cast<std::uint64_t>(header.getEntrySize()) * header.getEntryCount();
}

std::uint64_t entryArrayBlocks(const CGPTHeader& header, std::uint64_t blockSize) {
  return (entryArrayBytes(header) + blockSize - 1) / blockSize;
}

std::uint32_t walkEntryArray(tavo::IInStream& stream, const EntryArrayReach& reach, EntryArrayCRC crc,
                             const UsedEntryVisitor& visitUsedEntry) {
  if (reach.readBytes == 0) {
    return 0;
  }
  UsedEntryCollector collector(reach.entryStride, std::min(reach.entryCount, reach.readBytes / reach.entryStride),
                               visitUsedEntry);
  EntryArrayPieces pieces(stream, reach);
  std::uint32_t arrayCRC = 0;
  for (std::uint64_t offset = 0; offset < reach.readBytes;) {
    if (crc == EntryArrayCRC::NotTaken) {
      if (collector.isDone()) {
        break;
      }
      // Whole blocks before the next entry hold nothing to decode, and are not read.
      offset = std::max(offset, collector.nextEntryStart() / reach.blockSize * reach.blockSize);
    }
    std::uint64_t length = pieces.readFrom(offset);
    if (crc == EntryArrayCRC::NotTaken) {
      collector.take(pieces.bytes(), offset, length);
    } else {
      // The entries of a run of zeros that the CRC passes unread are not decoded either.
      arrayCRC = crc32UpdateVisiting(
          arrayCRC, pieces.bytes(), static_cast<std::size_t>(length),
          [&collector, offset](const unsigned char* stretch, std::size_t stretchOffset, std::size_t stretchLength) {
            collector.take(stretch, offset + stretchOffset, stretchLength);
          });
    }
    offset += length;
  }
  return arrayCRC;
}

}  // namespace gpt
}  // namespace quarn
