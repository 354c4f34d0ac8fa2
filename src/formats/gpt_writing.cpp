// The GPT's shape placed on a disk, the rules its entries are judged by, the bytes of its headers and copies, and
// the write of one area that is flushed and read back.
#include "formats/gpt_writing.h"

#include "check/finding_list.h"
#include "check/numbered_range.h"
#include "formats/block_size_check.h"
#include "formats/crc32.h"
#include "formats/disk_limits.h"
#include "formats/gpt_entry_reading.h"
#include "formats/stream_alignment.h"
#include "formats/stream_flush.h"

#include <disk_layout/little_endian.h>

#include <tavo/errors.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace quarn {
namespace gpt {

namespace le = disk_layout::le;

namespace {

// placeShape takes these two where the shape leaves the field zero. Together they make an array of
// 128 x 128 = 16384 bytes, which is 32 blocks of 512 bytes or 4 blocks of 4096.
constexpr std::uint32_t kDefaultEntryCount = 128;
constexpr std::uint32_t kDefaultEntrySize = 128;
constexpr std::uint32_t kRevision = 0x00010000;

tavo::String number(std::uint64_t value) {
  return tavo::String::fromUInt64(value);
}

// 128 x 2^n, which a size of at least 128 is exactly when it is a power of two.
bool isValidEntrySize(std::uint32_t entrySize) {
  // Subtracting one flips the lowest set bit and the zeros below it, so the AND is zero for a
  // power of two: 256 & 255 is 0, but 384 & 383 is 256. Zero would pass that test as well and is
  // stopped by the lower bound.
  return entrySize >= kEntryBytes && (entrySize & (entrySize - 1)) == 0;
}

// Needs just the entry count and size, so placeShape can run it before it works out any blocks.
// The product of two 32-bit values fits the 64 bits of arrayBytes(), and the cap on it keeps the
// block sums of the later checks small.
void checkArrayShape(const Placement& placement) {
  if (placement.entryCount == 0) {
    refuseWriting("A GPT needs at least one entry.");
  }
  if (!isValidEntrySize(placement.entrySize)) {
    refuseWriting("GPT entries of " + number(placement.entrySize) + " bytes are not 128 times a power of two.");
  }
  if (placement.arrayBytes() > limits::kMaxWrittenEntryArrayBytes) {
    refuseWriting("A GPT entry array of " + number(placement.entryCount) + " entries of " +
                  number(placement.entrySize) + " bytes is larger than the " +
                  number(limits::kMaxWrittenEntryArrayBytes) + " bytes the writer lays out.");
  }
}

// Both arrays and both headers, and at least one usable block between them.
void checkRoomOnDisk(const Placement& placement) {
  // Two blocks for the MBR and the primary header, two arrays and one usable block come before the
  // backup header. With arrays of 32 blocks that is 2 + 64 + 1 = 67: primary array in 2 to 33,
  // usable block 34, backup array in 35 to 66, header in 67.
  std::uint64_t leastBackupHeaderBlock = kPrimaryArrayBlock + 2 * placement.arrayBlocks + 1;
  if (placement.backupHeaderBlock >= placement.diskBlocks || placement.backupHeaderBlock < leastBackupHeaderBlock) {
    refuseWriting("A disk of " + number(placement.diskBlocks) + " blocks has no room for a GPT with entry arrays " +
                  "of " + number(placement.arrayBlocks) + " blocks and the backup header in block " +
                  number(placement.backupHeaderBlock) + ".");
  }
  // The start of the disk's last block must have a 64-bit byte offset, which the multiplication in
  // writeVerified relies on. Dividing the maximum keeps the test itself from overflowing, and the
  // check above has already ruled out a disk of zero blocks, for which the subtraction would wrap.
  if (placement.diskBlocks - 1 > std::numeric_limits<std::uint64_t>::max() / placement.blockSize) {
    refuseWriting("A disk of " + number(placement.diskBlocks) + " blocks has bytes beyond 64-bit offsets.");
  }
}

// Matters for bounds the shape gives itself, since the defaults of placeShape are exactly
// leastFirst and mostLast. It must follow checkRoomOnDisk, without which backupArrayBlock() could
// wrap below zero.
void checkUsableBlocks(const Placement& placement) {
  std::uint64_t leastFirst = kPrimaryArrayBlock + placement.arrayBlocks;
  std::uint64_t mostLast = placement.backupArrayBlock() - 1;
  if (placement.firstUsable < leastFirst) {
    refuseWriting("The first usable block " + number(placement.firstUsable) +
                  " lies in the primary GPT, blocks 0 to " + number(leastFirst - 1) + ".");
  }
  if (placement.lastUsable > mostLast) {
    refuseWriting("The last usable block " + number(placement.lastUsable) + " lies in the backup GPT, blocks " +
                  number(mostLast + 1) + " to " + number(placement.backupHeaderBlock) + ".");
  }
  // Two bounds that each keep clear of the GPT copies can still be crossed. judgeEntries counts
  // the usable blocks as last - first + 1 and needs them in order.
  if (placement.firstUsable > placement.lastUsable) {
    refuseWriting("The first usable block " + number(placement.firstUsable) + " lies after the last usable block " +
                  number(placement.lastUsable) + ".");
  }
}

// The fields stand in the reverse order of PlannedEntry's, so judgeEntries has to swap them back
// when it describes an overlap.
check::NumberedRange numbered(const PlannedEntry& entry) {
  return check::NumberedRange{entry.blocks, entry.number};
}

// Takes its own copy of the entries because it sorts them, and judgeEntries goes on to check the
// blocks in the caller's order.
void judgeNumbers(std::vector<PlannedEntry> entries, const Placement& placement) {
  for (const PlannedEntry& entry : entries) {
    if (entry.number == 0 || entry.number > placement.entryCount) {
      refuseWriting(describeEntry(entry) + " has an entry number outside 1 to " + number(placement.entryCount) +
                    ".");
    }
  }
  // Sorting brings equal numbers side by side, so comparing neighbours finds a duplicate. The sort
  // is stable so that, of two entries with one number, the error names the later one in the
  // caller's order as the one repeating it.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PlannedEntry& left, const PlannedEntry& right) { return left.number < right.number; });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].number == entries[i - 1].number) {
      refuseWriting(describeEntry(entries[i]) + " has the entry number of " + describeEntry(entries[i - 1]) + ".");
    }
  }
}

// Five entries of 128 bytes are 640 bytes and take 1024 with blocks of 512; a size that is already
// whole blocks stays as it is. The result equals arrayBlocks x blockSize, so the copies agree with
// the placement.
std::size_t roundUpToBlocks(std::uint64_t byteCount, std::uint64_t blockSize) {
  return static_cast<std::size_t>((byteCount + blockSize - 1) / blockSize * blockSize);
}

}  // namespace

// Fills the placement in steps, with a check after each one that the next step depends on: the
// array's shape before its blocks, the room on the disk before the usable bounds. Moving a check
// down lets the arithmetic after it run on values that may wrap.
Placement placeShape(const GPTShape& shape, const CDiskGeometry& geometry, std::uint64_t backupHeaderBlock) {
  Placement placement{};
  placement.blockSize =
      static_cast<std::uint64_t>(checkedBlockSize("CGPTPartitionTableWriter", geometry.getBlockSize()));
  placement.diskBlocks = geometry.getLength();
  placement.entryCount = shape.entryCount != 0 ? shape.entryCount : kDefaultEntryCount;
  placement.entrySize = shape.entrySize != 0 ? shape.entrySize : kDefaultEntrySize;
  checkArrayShape(placement);
  // Rounded up, as a partly filled block still belongs to the array: 16384 bytes with blocks of
  // 4096 give 20479 / 4096 = 4.
  placement.arrayBlocks = (placement.arrayBytes() + placement.blockSize - 1) / placement.blockSize;
  placement.backupHeaderBlock = backupHeaderBlock;
  checkRoomOnDisk(placement);
  // A zero bound becomes the widest one possible. With arrays of 32 blocks and the backup header
  // in block 999, the usable blocks run from 2 + 32 = 34 to 999 - 32 - 1 = 966.
  placement.firstUsable =
      shape.firstUsableBlock != 0 ? shape.firstUsableBlock : kPrimaryArrayBlock + placement.arrayBlocks;
  placement.lastUsable = shape.lastUsableBlock != 0 ? shape.lastUsableBlock : placement.backupArrayBlock() - 1;
  checkUsableBlocks(placement);
  return placement;
}

void judgeEntries(const std::vector<PlannedEntry>& entries, const Placement& placement) {
  judgeNumbers(entries, placement);
  // Both bounds are inclusive, hence the added one: 34 to 966 are 933 blocks.
  BlockRange usable(placement.firstUsable, placement.lastUsable - placement.firstUsable + 1);
  std::vector<check::NumberedRange> ranges;
  for (const PlannedEntry& entry : entries) {
    if (!usable.contains(entry.blocks)) {
      refuseWriting(describeEntry(entry) + " lies outside the usable blocks " + number(placement.firstUsable) +
                    " to " + number(placement.lastUsable) + ".");
    }
    ranges.push_back(numbered(entry));
  }
  // Overlaps are looked for once the numbers are known to be unique, so the numbers in the message
  // identify the two partitions. The first pair found is reported and the rest are dropped.
  std::vector<std::pair<check::NumberedRange, check::NumberedRange>> overlaps = check::findOverlaps(ranges);
  if (!overlaps.empty()) {
    const auto& overlap = overlaps.front();
    refuseWriting(describeEntry({overlap.second.number, overlap.second.blocks}) + " overlaps " +
                  describeEntry({overlap.first.number, overlap.first.blocks}) + ".");
  }
}

tavo::String describeEntry(const PlannedEntry& entry) {
  return "partition " + number(entry.number) + " (" + check::describe(entry.blocks).c_str() + ")";
}

// The reason has to be a whole sentence with its full stop, because another sentence is appended
// to it.
void refuseWriting(const tavo::String& reason) {
  throw tavo::CError(reason + " GPT cannot be written.");
}

// Stores just the fields below, so the reserved bytes and the rest of the block are zero only if
// the caller hands over a zeroed block. The two copies differ in their own block, the other
// header's block and the array's block, and therefore in the header CRC too.
void fillHeader(unsigned char* block, const Placement& placement, const tavo::CUniqueID& diskID,
                std::uint64_t headerBlock, std::uint64_t otherHeaderBlock, std::uint64_t arrayBlock,
                std::uint32_t arrayCRC) {
  le::store64(block + kHeaderSignatureOffset, kHeaderSignature);
  le::store32(block + kRevisionOffset, kRevision);
  le::store32(block + kHeaderSizeOffset, kHeaderBytes);
  le::store64(block + kCurrentLBAOffset, headerBlock);
  le::store64(block + kOtherLBAOffset, otherHeaderBlock);
  le::store64(block + kFirstUsableLBAOffset, placement.firstUsable);
  le::store64(block + kLastUsableLBAOffset, placement.lastUsable);
  // GPT stores the first three fields of a GUID little-endian, so the bytes in printed order would
  // be read back as another ID.
  tavo::CUniqueID::Bytes guid = diskID.toBytesLittleEndian();
  std::copy(guid.begin(), guid.end(), block + kDiskGUIDOffset);
  le::store64(block + kEntryArrayLBAOffset, arrayBlock);
  le::store32(block + kEntryCountOffset, placement.entryCount);
  le::store32(block + kEntrySizeOffset, placement.entrySize);
  le::store32(block + kEntryArrayCRCOffset, arrayCRC);
  // Must stay last: this CRC covers the fields stored above, the array's CRC among them, and a
  // field changed afterwards would make the header invalid. GPT defines it with its own four bytes
  // taken as zero.
  le::store32(block + kHeaderCRCOffset, headerCRC(block, kHeaderBytes, crc32Update));
}

// Covers entryCount x entrySize bytes and not the padding up to a whole block: 640 bytes for five
// entries of 128, although they take 1024 on disk. Both headers carry the same value, since both
// copies are made from the same array.
std::uint32_t entryArrayCRC(const tavo::TBuffer<unsigned char>& array, const Placement& placement) {
  return crc32Update(0, array.getData(), static_cast<std::size_t>(placement.arrayBytes()));
}

// The size is rounded up to the stream's granule, so the buffer can be longer than the blocks
// asked for.
tavo::TBuffer<unsigned char> zeroedRoomFor(const tavo::IStreamBase& stream, std::size_t byteCount) {
  StreamAlignment alignment = getStreamAlignment(stream);
  return tavo::TBuffer<unsigned char>(tavo::roundUpToGranule(byteCount, alignment.sizeGranule),
                                      alignment.memoryAlign);
}

// Lays the header block before the array, so that the run written from block 1 puts the array in
// block 2. The array buffer must hold its last block in full, as whole blocks are copied from it
// and not just the entries' bytes.
tavo::TBuffer<unsigned char> primaryCopy(const tavo::IStreamBase& stream, const Placement& placement,
                                         const tavo::CUniqueID& diskID, const tavo::TBuffer<unsigned char>& array) {
  std::size_t arrayBytes = roundUpToBlocks(placement.arrayBytes(), placement.blockSize);
  std::size_t headerBytes = static_cast<std::size_t>(placement.blockSize);
  tavo::TBuffer<unsigned char> copy = zeroedRoomFor(stream, headerBytes + arrayBytes);
  fillHeader(copy.getData(), placement, diskID, kPrimaryHeaderBlock, placement.backupHeaderBlock,
             kPrimaryArrayBlock, entryArrayCRC(array, placement));
  std::memcpy(copy.getData() + headerBytes, array.getData(), arrayBytes);
  return copy;
}

// The mirror image of primaryCopy: the array comes first and the header last, so the run has to be
// written from backupArrayBlock() for the header to land in backupHeaderBlock. With an array of 32
// blocks of 512 bytes the header starts at byte 16384 of the run.
tavo::TBuffer<unsigned char> backupCopy(const tavo::IStreamBase& stream, const Placement& placement,
                                        const tavo::CUniqueID& diskID, const tavo::TBuffer<unsigned char>& array) {
  std::size_t arrayBytes = roundUpToBlocks(placement.arrayBytes(), placement.blockSize);
  std::size_t headerBytes = static_cast<std::size_t>(placement.blockSize);
  tavo::TBuffer<unsigned char> copy = zeroedRoomFor(stream, arrayBytes + headerBytes);
  std::memcpy(copy.getData(), array.getData(), arrayBytes);
  fillHeader(copy.getData() + arrayBytes, placement, diskID, placement.backupHeaderBlock, kPrimaryHeaderBlock,
             placement.backupArrayBlock(), entryArrayCRC(array, placement));
  return copy;
}

// The product with blockSize does not wrap for a block on a disk that placeShape has accepted.
// When the comparison fails, the area has already been overwritten, and nothing here puts the old
// bytes back.
void writeVerified(tavo::IIOStream& disk, std::uint64_t blockSize, std::uint64_t firstBlock,
                   const tavo::TBuffer<unsigned char>& bytes, const char* what) {
  disk.setPosition(firstBlock * blockSize);
  disk.write(bytes.getData(), bytes.getUsed(), 0);
  // The flush has to come before the read, so that the comparison is not made while the written
  // bytes are still pending.
  flushStream(disk);
  disk.setPosition(firstBlock * blockSize);
  tavo::TBuffer<unsigned char> readBack = readAligned(disk, bytes.getUsed());
  if (std::memcmp(readBack.getData(), bytes.getData(), bytes.getUsed()) != 0) {
    throw tavo::CError(tavo::String("The ") + what + " read back from block " + number(firstBlock) +
                       " differs from what was written.");
  }
}

}  // namespace gpt
}  // namespace quarn
