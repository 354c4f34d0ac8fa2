// The bytes of a partition that the file system probe looks at: read on demand, within the partition, and bounded.
#pragma once

#include <disk_layout/block_range.h>

#include <tavo/buffer.h>
#include <tavo/streams.h>

#include <cstddef>
#include <cstdint>

namespace quarn {
namespace probe_limits {

// Every format the probe knows keeps its identity within the first 4 KiB, except md 1.2 (at 4 KiB), LUKS2
// secondary headers (16, 32 or 64 KiB), ISO 9660 (from 32 KiB on), Btrfs (64 KiB) and swap areas of pages above
// 4 KiB (their last ten bytes, up to 64 KiB).
constexpr std::size_t kFirstReadBytes = 4 * 1024;
constexpr std::size_t kPrefixBytes = 68 * 1024;
// Past the first read the prefix is read in pieces, each at most once and only where a format looks. The first of
// them runs from 4 to 36 KiB: md 1.2 at 4 KiB, the ends of swap pages of 8, 16 and 32 KiB, the LUKS2 secondary
// headers at 16 and 32 KiB and the first ISO 9660 descriptors at 32 KiB. The gaps between those places are at
// most 12 KiB, and the kernel copies three pages in less time than a read of their own takes, system call and
// stream together. The 28 KiB gap to 64 KiB is not worth its copy: 8 KiB pieces hold the further ISO 9660
// descriptors, the end of a 64 KiB swap page has one of its own, and the last holds the Btrfs superblock and the
// LUKS2 secondary header at 64 KiB.
constexpr std::size_t kPrefixPieceStarts[] = {0,         4 * 1024,  36 * 1024, 44 * 1024,
                                              52 * 1024, 60 * 1024, 64 * 1024, kPrefixBytes};
constexpr std::size_t kPrefixPieces = sizeof kPrefixPieceStarts / sizeof kPrefixPieceStarts[0] - 1;
static_assert(kPrefixPieceStarts[1] == kFirstReadBytes, "the first read is the first piece");

// A label that lies further in (a FAT or exFAT root directory, an NTFS $Volume record) or a structure at the
// partition's end is read as one piece of at most this size.
constexpr std::size_t kMaxPieceBytes = 4 * 1024;
// md 1.0 keeps its superblock 8 to 12 KiB before the partition's end and LDM its header in the last block: where
// nothing is named, one read from the first through the end takes both, the few KiB between them costing less to
// copy than a read of their own.
constexpr std::size_t kMaxEndBytes = 12 * 1024;
// Once a format is named: two pieces for a label (an HFS+ catalog's header node and first leaf node; one for the
// others) and one for each md superblock at the end (0.90 and 1.0). While none is: the md 0.90 piece and the read
// through the end, or, where the last block lies further back than that read would reach, one piece for md 1.0
// and one for the last block.
constexpr std::size_t kMaxPieces = 4;
static_assert(kMaxPieceBytes + kMaxEndBytes <= kMaxPieces * kMaxPieceBytes, "the read through the end is bounded");

}  // namespace probe_limits

class ProbeWindow {
 public:
  ProbeWindow(tavo::IInStream& stream, std::uint64_t offsetBytes, std::uint64_t lengthBytes, std::uint64_t blockSize);

  // The length bytes at offset of the partition, or nullptr where they reach past the partition or past the
  // prefix the probe reads. A call within the first 4 KiB reads them all; a call beyond them reads the pieces of
  // the prefix that hold its bytes and were not read yet. Valid as long as the window.
  const unsigned char* prefix(std::uint64_t offset, std::size_t length);
  // The length bytes at offset (at most kMaxPieceBytes) in one read of their own, or nullptr where they reach
  // past the partition. Valid until the next call.
  const unsigned char* piece(std::uint64_t offset, std::size_t length);
  // The length bytes at offset (at most kMaxPieceBytes), read even once a format is named, or nullptr where they
  // reach past the partition. While none is, the first call within the partition's last kMaxEndBytes reads on
  // through its end, from the last block where that lies before offset, and later calls take their bytes from
  // that read; any other call is a read of its own. Valid until the next call.
  const unsigned char* end(std::uint64_t offset, std::size_t length);
  std::uint64_t getLengthBytes() const;
  std::uint64_t getBlockSize() const;
  // From here on prefix gives only what the reads so far reached, as far as the first 4 KiB or, once a read went
  // past them, the whole prefix, whose pieces not yet read it still reads; piece gives nothing, and end reads
  // only the bytes asked.
  void keepToReachedPrefix();
  // The disk's blocks, counted from the stream's start, of the read that threw; false while none has.
  bool getFailedRead(std::uint64_t& firstBlock, std::uint64_t& blockCount) const;

 private:
  // A read of the partition's bytes from offset to end; lead is where the partition's offset lies in the buffer.
  struct Span {
    tavo::TBuffer<unsigned char> buffer;
    std::size_t lead = 0;
    std::size_t length = 0;
  };

  // The whole blocks a read of length bytes at offset takes: from position, lead bytes before offset.
  struct Extent {
    std::uint64_t position = 0;
    std::size_t lead = 0;
    std::size_t bytes = 0;
  };

  Extent extentOf(std::uint64_t offset, std::size_t length) const;
  // Records where a failing read lay before passing its error on.
  void readExtent(const Extent& extent, unsigned char* into);
  Span read(std::uint64_t offset, std::size_t length);
  void readPrefixPieces(std::size_t firstPiece, std::size_t lastPiece);
  // Where the read through the partition's end starts for a call at offset; false where it would read more than
  // kMaxEndBytes.
  bool readsThroughEnd(std::uint64_t offset, std::uint64_t& start) const;

  tavo::IInStream& stream;
  std::uint64_t offsetBytes;
  // The partition's bytes, counted from its first.
  disk_layout::BlockRange partitionBytes;
  std::uint64_t blockSize;
  // What the stream asks of a read, asked once.
  int sizeGranule = 1;
  int memoryAlign = 1;
  int positionGranule = 1;
  // The prefix at its own offsets; bit k of piecesRead tells whether its piece k (piece 0 being the first 4 KiB)
  // is in.
  tavo::TBuffer<unsigned char> prefixBytes;
  unsigned piecesRead = 0;
  Span pieceSpan;
  // The read through the partition's end, from endStart, once taken.
  Span endSpan;
  std::uint64_t endStart = 0;
  bool reading = true;
  bool readFailed = false;
  std::uint64_t failedFirstBlock = 0;
  std::uint64_t failedBlockCount = 0;
};

}  // namespace quarn
