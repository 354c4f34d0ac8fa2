// readEntryArray: a GPT entry array read piece by piece, its CRC32 taken over every byte and its used entries
// decoded by the layout the loading decodes them with, runs of zeros passed by both at once.
#include "check/gpt_entry_array.h"

#include "formats/crc32.h"
#include "formats/disk_limits.h"
#include "formats/gpt_entry_reading.h"
#include "formats/stream_alignment.h"

#include <tavo/buffer.h>

#include <algorithm>
#include <cstring>

namespace quarn {
namespace check {
namespace {

// Decodes each entry's first 128 bytes as the pieces pass by: in place where a piece holds them whole, gathered
// first where they cross from one piece into the next.
class EntryCollector {
 public:
  EntryCollector(std::uint64_t entryStride, std::uint64_t entryCount, EntryArray& result)
      : stride(entryStride), count(entryCount), array(result), next(0), entry() {}

  // The pieceBytes bytes at pieceStart of the array, all zero where piece is null: the entries such a piece holds
  // whole are unused, and need no decoding.
  void take(const unsigned char* piece, std::uint64_t pieceStart, std::uint64_t pieceBytes) {
    std::uint64_t pieceEnd = pieceStart + pieceBytes;
    while (next < count) {
      std::uint64_t entryStart = next * stride;
      std::uint64_t entryEnd = entryStart + gpt::kEntryBytes;
      if (entryStart >= pieceEnd) {
        return;
      }
      if (entryStart >= pieceStart && entryEnd <= pieceEnd) {
        // This entry and those after it that the piece holds whole, most of them unused.
        std::uint64_t wholeEnd = std::min(count, (pieceEnd - gpt::kEntryBytes) / stride + 1);
        for (; piece != nullptr && next < wholeEnd; ++next) {
          decode(piece + (next * stride - pieceStart));
        }
        next = wholeEnd;
        continue;
      }
      std::uint64_t from = std::max(entryStart, pieceStart);
      std::uint64_t to = std::min(entryEnd, pieceEnd);
      if (from < to && piece != nullptr) {
        std::memcpy(entry + (from - entryStart), piece + (from - pieceStart), static_cast<std::size_t>(to - from));
      } else if (from < to) {
        std::memset(entry + (from - entryStart), 0, static_cast<std::size_t>(to - from));
      }
      if (entryEnd > pieceEnd) {
        return;
      }
      decode(entry);
      ++next;
    }
  }

 private:
  void decode(const unsigned char* bytes) {
    if (!gpt::isEntryUsed(bytes)) {
      return;
    }
    std::uint64_t first = gpt::entryFirstLBA(bytes);
    std::uint64_t last = gpt::entryLastLBA(bytes);
    BlockSpan span{first, last >= first ? last : first - 1, next + 1};
    (last >= first ? array.used : array.reversed).push_back(span);
  }

  const std::uint64_t stride;
  const std::uint64_t count;
  EntryArray& array;
  std::uint64_t next;
  unsigned char entry[gpt::kEntryBytes];
};

}  // namespace

std::uint64_t entryArrayBytes(const CGPTHeader& header) {
  return static_cast<std::uint64_t>(header.getEntrySize()) * header.getEntryCount();
}

EntryArray readEntryArray(const CheckedDisk& disk, const CGPTHeader& header) {
  EntryArray array{0, {}, {}};
  std::uint64_t totalBytes = entryArrayBytes(header);
  EntryCollector collector(header.getEntrySize(), header.getEntryCount(), array);
  StreamAlignment alignment = getStreamAlignment(disk.stream);
  // A piece of the array is read at once, no larger than the array; entries may cross from one piece into the
  // next. Every read fills the bytes it asks for, so the piece needs no zeroing.
  std::uint64_t pieceBytes = std::max<std::uint64_t>(1, limits::kGptEntryArrayPieceBytes / disk.blockSize) *
                             disk.blockSize;
  pieceBytes = std::min(pieceBytes, std::max<std::uint64_t>(disk.blockSize, totalBytes));
  tavo::TBuffer<unsigned char> piece = tavo::TBuffer<unsigned char>::forOverwrite(
      tavo::roundUpToGranule(static_cast<std::size_t>(pieceBytes), alignment.sizeGranule), alignment.memoryAlign);
  std::uint32_t crc = 0;
  std::uint64_t arrayStartBytes = header.getEntryArrayStartLBA() * disk.blockSize;
  for (std::uint64_t done = 0; done < totalBytes; done += pieceBytes) {
    disk.stream.setPosition(arrayStartBytes + done);
    std::uint64_t wanted = std::min(pieceBytes, totalBytes - done);
    std::size_t readBytes = tavo::roundUpToGranule(static_cast<std::size_t>(wanted), alignment.sizeGranule);
    disk.stream.read(piece.getData(), readBytes);
    // The entries of a run of zeros that the CRC passes unread are not decoded either.
    crc = crc32UpdateVisiting(
        crc, piece.getData(), static_cast<std::size_t>(wanted),
        [&collector, done](const unsigned char* stretch, std::size_t offset, std::size_t length) {
          collector.take(stretch, done + offset, length);
        });
  }
  array.crc = crc;
  return array;
}

}  // namespace check
}  // namespace quarn
