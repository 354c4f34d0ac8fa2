// A GPT entry array: its size as its header declares it, and a walk over its used entries in bounded pieces that
// takes the array's CRC32 on the way when asked, for the loading and the layout check alike.
#pragma once

#include <quarn/gpt.h>

#include <tavo/streams.h>

#include <cstdint>
#include <functional>

namespace quarn {
namespace gpt {

// The array's size in bytes; both factors are 32-bit, so the product fits.
std::uint64_t entryArrayBytes(const CGPTHeader& header);
// The same, rounded up to whole blocks.
std::uint64_t entryArrayBlocks(const CGPTHeader& header, std::uint64_t blockSize);

// The part of an array a walk reads: readBytes from the start of block startLBA, which the caller keeps within
// the disk, so that no offset in it wraps; entries of entryStride bytes, at least 128, entryCount of them declared.
struct EntryArrayReach {
  std::uint64_t startLBA;
  std::uint64_t blockSize;
  std::uint64_t readBytes;
  std::uint64_t entryStride;
  std::uint64_t entryCount;
};

// Whether a walk takes the CRC32 of the bytes it reads, and so reads every one of them.
enum class EntryArrayCRC { Taken, NotTaken };

// The first 128 bytes of one used entry, and its number: its index in the array + 1, as the partitioning tools
// number entries.
using UsedEntryVisitor = std::function<void(const unsigned char* entry, std::uint64_t entryNumber)>;

// Visits, in order, the used entries among the declared ones that lie wholly in the bytes read. With the CRC
// taken, every byte is read and the CRC32 of all readBytes is returned; without it, only the pieces that hold
// entries are read, and 0 is returned. Memory stays bounded whatever size the header declares.
std::uint32_t walkEntryArray(tavo::IInStream& stream, const EntryArrayReach& reach, EntryArrayCRC crc,
                             const UsedEntryVisitor& visitUsedEntry);

}  // namespace gpt
}  // namespace quarn
