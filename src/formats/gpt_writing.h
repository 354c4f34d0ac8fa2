// The GPT as the writer and the repairs lay it on a disk: the shape placed on the disk, the rules the entries are
// judged by, the bytes of a header and of each copy, block 0 before a GPT, and the write of one area that is
// flushed and read back.
#pragma once

#include <quarn/extents.h>
#include <quarn/layout_writers.h>
#include <quarn/tables.h>

#include <disk_layout/block_range.h>

#include <tavo/buffer.h>
#include <tavo/streams.h>
#include <tavo/unique_id.h>

#include <cstdint>
#include <vector>

namespace quarn {
namespace gpt {

using disk_layout::BlockRange;

// A shape with every field known, placed on a disk: the primary header in block 1 and its array from block 2, the
// backup array right before the backup header.
struct Placement {
  std::uint64_t blockSize;
  std::uint64_t diskBlocks;
  std::uint32_t entryCount;
  std::uint32_t entrySize;
  std::uint64_t arrayBlocks;
  std::uint64_t firstUsable;
  std::uint64_t lastUsable;
  std::uint64_t backupHeaderBlock;

  std::uint64_t arrayBytes() const { return std::uint64_t{entryCount} * entrySize; }
  std::uint64_t backupArrayBlock() const { return backupHeaderBlock - arrayBlocks; }
};

constexpr std::uint64_t kPrimaryHeaderBlock = 1;
constexpr std::uint64_t kPrimaryArrayBlock = 2;

// The shape with its zeros taken as sgdisk takes them, for the disk of geometry with the backup header in block
// backupHeaderBlock; throws CError when it does not fit the disk or the format.
Placement placeShape(const GPTShape& shape, const CDiskGeometry& geometry, std::uint64_t backupHeaderBlock);

// One partition as it is to lie in the array: its entry number (from 1) and its blocks.
struct PlannedEntry {
  std::uint64_t number;
  BlockRange blocks;
};

// Throws CError naming the first partition that has entry number 0 or one beyond the entry count, shares its
// number with another, lies outside the usable blocks, or overlaps another.
void judgeEntries(const std::vector<PlannedEntry>& entries, const Placement& placement);

// "partition 3 (blocks 2048 to 4095)".
tavo::String describeEntry(const PlannedEntry& entry);
// The error of a layout that cannot be written, with the reason.
[[noreturn]] void refuseWriting(const tavo::String& reason);

// The header of the copy whose header lies in headerBlock, its array in arrayBlock and the other header in
// otherHeaderBlock, with both CRC32s, at the start of a zeroed block.
void fillHeader(unsigned char* block, const Placement& placement, const tavo::CUniqueID& diskID,
                std::uint64_t headerBlock, std::uint64_t otherHeaderBlock, std::uint64_t arrayBlock,
                std::uint32_t arrayCRC);

// The CRC32 of the array's entries, array holding at least the placement's array bytes.
std::uint32_t entryArrayCRC(const tavo::TBuffer<unsigned char>& array, const Placement& placement);

// Zeroed room for byteCount bytes (whole blocks) as the stream needs its buffers aligned.
tavo::TBuffer<unsigned char> zeroedRoomFor(const tavo::IStreamBase& stream, std::size_t byteCount);

// The primary header and array (from block 1) and the backup array and header (from the backup array's block),
// each as one run of blocks; array holds the array's blocks.
tavo::TBuffer<unsigned char> primaryCopy(const tavo::IStreamBase& stream, const Placement& placement,
                                         const tavo::CUniqueID& diskID, const tavo::TBuffer<unsigned char>& array);
tavo::TBuffer<unsigned char> backupCopy(const tavo::IStreamBase& stream, const Placement& placement,
                                        const tavo::CUniqueID& diskID, const tavo::TBuffer<unsigned char>& array);

// Block 0 of the disk as it is, to be rewritten: the stream's first block, read whole.
tavo::TBuffer<unsigned char> readBlockZero(tavo::IIOStream& disk, std::uint64_t blockSize);
// Block 0 with its bytes 0 to 439 kept and a protective MBR over the disk's blocks 1 on, capped at 0xFFFFFFFF.
void makeProtectiveMBR(unsigned char* block0, std::uint64_t diskBlocks);
// Throws CError when hybrid cannot be written beside the GPT: more than four entries, one beyond the 32-bit fields
// or with slot number beyond 4, two in one slot, none of the protective type, or one that describes no partition of
// gptEntries exactly.
void judgeHybridMBR(const CMBRPartitionTable& hybrid, const std::vector<PlannedEntry>& gptEntries);
// Block 0 with its bytes 0 to 439 kept and the hybrid's entries in their slots (entry numbers 1 to 4, else the
// first free one) and its disk signature.
void makeHybridMBR(unsigned char* block0, const CMBRPartitionTable& hybrid);

// Writes bytes at block firstBlock, flushes them, reads them back and throws CError, naming what, when they differ.
void writeVerified(tavo::IIOStream& disk, std::uint64_t blockSize, std::uint64_t firstBlock,
                   const tavo::TBuffer<unsigned char>& bytes, const char* what);

}  // namespace gpt
}  // namespace quarn
