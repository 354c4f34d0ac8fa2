// The bytes of a partition that the file system probe looks at: read on demand, within the partition, and bounded.
#pragma once

#include <disk_layout/block_range.h>

#include <tavo/buffer.h>
#include <tavo/streams.h>

#include <cstddef>
#include <cstdint>

namespace quarn {
namespace probe_limits {

// Every format the probe knows keeps its identity within the first 4 KiB, except ISO 9660 (from 32 KiB on),
// Btrfs (64 KiB) and swap areas of pages above 4 KiB (their last ten bytes, up to 64 KiB).
constexpr std::size_t kFirstReadBytes = 4 * 1024;
constexpr std::size_t kPrefixBytes = 68 * 1024;
// A label that lies further in (a FAT or exFAT root directory, an NTFS $Volume record) or a structure at the
// partition's end is read as one piece of at most this size.
constexpr std::size_t kMaxPieceBytes = 4 * 1024;
// Two pieces for a label (an HFS+ catalog's header node and first leaf node; one for the others) or one for the
// last block, and one for each md superblock at the end (0.90 and 1.0).
constexpr std::size_t kMaxPieces = 4;

}  // namespace probe_limits

class ProbeWindow {
 public:
  ProbeWindow(tavo::IInStream& stream, std::uint64_t offsetBytes, std::uint64_t lengthBytes, std::uint64_t blockSize);

  // The length bytes at offset of the partition, or nullptr where they reach past the partition or past the
  // prefix the probe reads. The first 4 KiB are read on the first call; a call beyond them reads the whole prefix.
  // Valid until the next call.
  const unsigned char* prefix(std::uint64_t offset, std::size_t length);
  // The length bytes at offset (at most kMaxPieceBytes) in one read of their own, or nullptr where they reach
  // past the partition. Valid until the next call.
  const unsigned char* piece(std::uint64_t offset, std::size_t length);
  std::uint64_t getLengthBytes() const;
  std::uint64_t getBlockSize() const;
  // From here on no read: prefix gives only bytes already read, piece nothing.
  void keepToWhatWasRead();
  // The disk's blocks, counted from the stream's start, of the read that threw; false while none has.
  bool getFailedRead(std::uint64_t& firstBlock, std::uint64_t& blockCount) const;

 private:
  // A read of the partition's bytes from offset to end; lead is where the partition's offset lies in the buffer.
  struct Span {
    tavo::TBuffer<unsigned char> buffer;
    std::size_t lead = 0;
    std::size_t length = 0;
  };

  Span read(std::uint64_t offset, std::size_t length);

  tavo::IInStream& stream;
  std::uint64_t offsetBytes;
  // The partition's bytes, counted from its first.
  disk_layout::BlockRange partitionBytes;
  std::uint64_t blockSize;
  Span prefixSpan;
  Span pieceSpan;
  bool reading = true;
  bool readFailed = false;
  std::uint64_t failedFirstBlock = 0;
  std::uint64_t failedBlockCount = 0;
};

}  // namespace quarn
