// CGPTPartitionTableEntry: one entry of the GPT partition entry array, and the decoding of an entry's bytes.
#include <quarn/gpt.h>

#include <disk_layout/little_endian.h>

#include "formats/disk_limits.h"
#include "formats/gpt_entry_reading.h"
#include "formats/stream_alignment.h"

#include <tavo/errors.h>

#include <cstddef>
#include <utility>

namespace quarn {

namespace le = disk_layout::le;

using Raw = CGPTPartitionTableEntry::Raw;
// getRaw lays this struct over the entry's bytes, while the free decoding functions use the layout
// constants. Both must find the same fields, so a mismatch stops the build.
static_assert(sizeof(Raw) == gpt::kEntryBytes, "a GPT entry is 128 bytes");
static_assert(alignof(Raw) == 1, "Raw is read in place from byte buffers");
static_assert(offsetof(Raw, partitionType) == gpt::kEntryTypeGUIDOffset, "type GUID at 0");
static_assert(offsetof(Raw, partitionID) == gpt::kEntryUniqueGUIDOffset, "unique GUID at 16");
static_assert(offsetof(Raw, firstLBA) == gpt::kEntryFirstLBAOffset, "first LBA at 32");
static_assert(offsetof(Raw, lastLBA) == gpt::kEntryLastLBAOffset, "last LBA at 40");
static_assert(offsetof(Raw, attributeFlags) == gpt::kEntryAttributesOffset, "attribute flags at 48");
static_assert(offsetof(Raw, name) == gpt::kEntryNameOffset, "name at 56");
static_assert(sizeof(Raw::name) == 2 * gpt::kNameCodeUnits, "the name is 36 UTF-16 code units");

namespace gpt {
namespace {

// Control characters and the halves of surrogate pairs are not shown as they are.
bool isShownAsQuestionMark(std::uint16_t unit) {
  // The second range covers high and low halves alike, so a character stored as a pair, such as
  // D83D DE00, comes out as two question marks.
  return unit < 0x20 || (unit >= 0xD800 && unit <= 0xDFFF);
}

// Both size checks throw through here, so the error names load and carries the size even when the
// table loading runs the lower check itself.
void throwEntrySizeError(int entrySize, const char* message) {
  throw tavo::CInvalidArgError("CGPTPartitionTableEntry::load", message,
                               tavo::CProps().add("entrySize", tavo::String::format("%d", entrySize)));
}

void checkEntrySizeNotTooLarge(int entrySize) {
  // The entry's bytes are held whole, so their size is bounded before the buffer is made.
  if (static_cast<std::uint64_t>(entrySize) > limits::kMaxGptEntryBytes) {
    throwEntrySizeError(entrySize, "entrySize is too large");
  }
}

}  // namespace

void checkEntrySizeNotTooSmall(int entrySize) {
  // The constant is cast so that the comparison is signed. A header's size of 0x80000000 or more
  // arrives here as a negative number and has to fail; compared as unsigned, -1 would be huge and
  // pass.
  if (entrySize < static_cast<int>(kEntryBytes)) {
    throwEntrySizeError(entrySize, "entrySize is too small");
  }
}

// Writes no terminating NUL and leaves the units past the returned count unset, so a caller must
// go by the count. A name that fills the field has no NUL at all and returns 36.
std::size_t decodeEntryNameUnits(const unsigned char* entry, char16_t (&units)[kNameCodeUnits]) {
  const unsigned char* name = entry + kEntryNameOffset;
  std::size_t count = 0;
  for (; count < kNameCodeUnits; ++count) {
    // Each unit takes two bytes: unit 3 lies at bytes 62 and 63 of the entry.
    std::uint16_t unit = le::load16(name + 2 * count);
    if (unit == 0) {
      break;
    }
    // One unit replaces one unit, so the count still matches the stored name's length.
    units[count] = isShownAsQuestionMark(unit) ? u'?' : static_cast<char16_t>(unit);
  }
  return count;
}

tavo::String decodeEntryName(const unsigned char* entry) {
  char16_t units[kNameCodeUnits];
  std::size_t count = decodeEntryNameUnits(entry, units);
  return tavo::String::fromUTF16(units, count);
}

}  // namespace gpt

// The full 128 bytes exist from the start, because the getters read the buffer without checking
// its size and may be called before load.
CGPTPartitionTableEntry::CGPTPartitionTableEntry() : buffer(gpt::kEntryBytes, -1) {}
CGPTPartitionTableEntry::CGPTPartitionTableEntry(const CGPTPartitionTableEntry& other) = default;
// A move copies too, so that every entry keeps at least the 128 bytes its getters read.
CGPTPartitionTableEntry::CGPTPartitionTableEntry(CGPTPartitionTableEntry&& other)
    : CGPTPartitionTableEntry(static_cast<const CGPTPartitionTableEntry&>(other)) {}
CGPTPartitionTableEntry& CGPTPartitionTableEntry::operator=(const CGPTPartitionTableEntry& other) = default;
CGPTPartitionTableEntry& CGPTPartitionTableEntry::operator=(CGPTPartitionTableEntry&& other) {
  return *this = static_cast<const CGPTPartitionTableEntry&>(other);
}
CGPTPartitionTableEntry::~CGPTPartitionTableEntry() = default;

// Keeps all entrySize bytes, which getBuffer returns, although the getters decode only the first
// 128. The lower check runs first, so a negative size is reported as too small and never reaches
// the conversion to an unsigned buffer size.
void CGPTPartitionTableEntry::load(tavo::IInStream& stream, int entrySize) {
  gpt::checkEntrySizeNotTooSmall(entrySize);
  gpt::checkEntrySizeNotTooLarge(entrySize);
  // Not zeroed first: the read sets every byte, zero where the stream ends.
  auto fresh = tavo::TBuffer<unsigned char>::forOverwrite(static_cast<std::size_t>(entrySize),
                                                          getStreamAlignment(stream).memoryAlign);
  stream.read(fresh.getData(), fresh.getUsed());
  // The new bytes replace the old ones only after the read has finished; if a check or the read
  // throws, the entry keeps what it held.
  buffer = std::move(fresh);
}

tavo::CUniqueID CGPTPartitionTableEntry::getPartitionType() const {
  return tavo::CUniqueID::fromBytesLittleEndian(getRaw().partitionType);
}
tavo::CUniqueID CGPTPartitionTableEntry::getPartitionID() const {
  return tavo::CUniqueID::fromBytesLittleEndian(getRaw().partitionID);
}
std::uint64_t CGPTPartitionTableEntry::getFirstLBA() const {
  return gpt::entryFirstLBA(buffer.getData());
}
// The last block belongs to the partition: first 100 and last 149 make 50 blocks. The stored value
// is returned unchecked and can lie below the first, so compare the two before subtracting.
std::uint64_t CGPTPartitionTableEntry::getLastLBA() const {
  return gpt::entryLastLBA(buffer.getData());
}
std::uint64_t CGPTPartitionTableEntry::getAttributeFlags() const {
  return gpt::entryAttributeFlags(buffer.getData());
}
tavo::String CGPTPartitionTableEntry::getName() const {
  return gpt::decodeEntryName(buffer.getData());
}
const tavo::TBuffer<unsigned char>& CGPTPartitionTableEntry::getBuffer() const {
  return buffer;
}
// Writes through this reference change the bytes the other getters decode. load puts another
// buffer in place, so take the reference again afterwards.
CGPTPartitionTableEntry::Raw& CGPTPartitionTableEntry::getRaw() {
  return *reinterpret_cast<Raw*>(buffer.getData());
}
const CGPTPartitionTableEntry::Raw& CGPTPartitionTableEntry::getRaw() const {
  return *reinterpret_cast<const Raw*>(buffer.getData());
}

}  // namespace quarn
