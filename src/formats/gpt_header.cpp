// CGPTHeader: one GPT header read from a disk stream, checked by its signature and header CRC32.
#include <quarn/gpt.h>

#include <disk_layout/little_endian.h>

#include "formats/crc32.h"
#include "formats/disk_limits.h"
#include "formats/gpt_entry_reading.h"
#include "formats/stream_alignment.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace quarn {

namespace le = disk_layout::le;

using Raw = CGPTHeader::Raw;
static_assert(sizeof(Raw) == gpt::kHeaderBytes, "a GPT header is 92 bytes");
static_assert(alignof(Raw) == 1, "Raw is read in place from byte buffers");
static_assert(offsetof(Raw, signature) == gpt::kHeaderSignatureOffset, "signature at 0");
static_assert(offsetof(Raw, revision) == gpt::kRevisionOffset, "revision at 8");
static_assert(offsetof(Raw, headerSize) == gpt::kHeaderSizeOffset, "header size at 12");
static_assert(offsetof(Raw, headerCRC) == gpt::kHeaderCRCOffset, "header CRC at 16");
static_assert(offsetof(Raw, reserved) == gpt::kReservedOffset, "reserved at 20");
static_assert(offsetof(Raw, currentLBA) == gpt::kCurrentLBAOffset, "current LBA at 24");
static_assert(offsetof(Raw, otherLBA) == gpt::kOtherLBAOffset, "other LBA at 32");
static_assert(offsetof(Raw, firstUsableLBA) == gpt::kFirstUsableLBAOffset, "first usable LBA at 40");
static_assert(offsetof(Raw, lastUsableLBA) == gpt::kLastUsableLBAOffset, "last usable LBA at 48");
static_assert(offsetof(Raw, diskGUID) == gpt::kDiskGUIDOffset, "disk GUID at 56");
static_assert(offsetof(Raw, entryArrayStartLBA) == gpt::kEntryArrayLBAOffset, "entry array LBA at 72");
static_assert(offsetof(Raw, entryCount) == gpt::kEntryCountOffset, "entry count at 80");
static_assert(offsetof(Raw, entrySize) == gpt::kEntrySizeOffset, "entry size at 84");
static_assert(offsetof(Raw, entryArrayCRC) == gpt::kEntryArrayCRCOffset, "entry array CRC at 88");

namespace {

// Sizes from here up are negative as the signed 32-bit number the format's CRC rule reads.
constexpr std::uint32_t kNegativeHeaderSize = 0x80000000u;

// The declared size is not negative as a signed number and lies within the bytes held.
bool isCoverable(const tavo::TBuffer<unsigned char>& bytes) {
  if (bytes.getUsed() < gpt::kHeaderSizeOffset + sizeof(Raw::headerSize)) {
    return false;
  }
  std::uint32_t headerSize = le::load32(bytes.getData() + gpt::kHeaderSizeOffset);
  return headerSize < kNegativeHeaderSize && headerSize <= bytes.getUsed();
}

// How many header bytes load fetches: the declared size, but no more than the bound, and nothing beyond the
// first read for sizes that are negative as signed numbers (their CRC covers nothing).
std::size_t headerBytesToRead(std::uint32_t headerSize) {
  if (headerSize >= kNegativeHeaderSize) {
    return 0;
  }
  return std::min(headerSize, limits::kMaxGptHeaderBytes);
}

}  // namespace

CGPTHeader::CGPTHeader() : buffer(gpt::kHeaderBytes, -1) {}
CGPTHeader::CGPTHeader(const CGPTHeader& other) = default;
// A move copies too, so that every header keeps at least the 92 bytes its getters read.
CGPTHeader::CGPTHeader(CGPTHeader&& other) : CGPTHeader(static_cast<const CGPTHeader&>(other)) {}
CGPTHeader& CGPTHeader::operator=(const CGPTHeader& other) = default;
CGPTHeader& CGPTHeader::operator=(CGPTHeader&& other) {
  return *this = static_cast<const CGPTHeader&>(other);
}
CGPTHeader::~CGPTHeader() = default;

void CGPTHeader::load(tavo::IInStream& stream) {
  StreamAlignment alignment = getStreamAlignment(stream);
  std::size_t firstReadBytes = tavo::roundUpToGranule(gpt::kHeaderBytes, alignment.sizeGranule);
  // Not zeroed first: the reads set every byte, zero where the stream ends.
  auto fresh = tavo::TBuffer<unsigned char>::forOverwrite(firstReadBytes, alignment.memoryAlign);
  stream.read(fresh.getData(), firstReadBytes);
  std::size_t wanted = headerBytesToRead(le::load32(fresh.getData() + gpt::kHeaderSizeOffset));
  if (wanted > firstReadBytes) {
    std::size_t restBytes = tavo::roundUpToGranule(wanted - firstReadBytes, alignment.sizeGranule);
    fresh.setUsed(firstReadBytes + restBytes);
    stream.read(fresh.getData() + firstReadBytes, restBytes);
  }
  buffer = std::move(fresh);
}

bool CGPTHeader::loadFromBlock(const unsigned char* block, std::size_t blockBytes) {
  if (blockBytes < gpt::kHeaderBytes) {
    return false;
  }
  std::size_t wanted = headerBytesToRead(le::load32(block + gpt::kHeaderSizeOffset));
  if (wanted > blockBytes) {
    return false;
  }
  std::size_t heldBytes = std::max<std::size_t>(wanted, gpt::kHeaderBytes);
  // In the buffer the header already has when it is large enough, as the 92 bytes of a new header are.
  buffer.setUsed(heldBytes);
  std::copy(block, block + heldBytes, buffer.getData());
  return true;
}

// A header whose declared size its CRC cannot cover is not valid, whatever CRC it stores.
bool CGPTHeader::isOK() const {
  return le::load64(getRaw().signature) == gpt::kHeaderSignature && isCoverable(buffer) &&
         calcHeaderCRC(buffer) == le::load32(getRaw().headerCRC);
}

std::uint64_t CGPTHeader::getCurrentLBA() const {
  return le::load64(getRaw().currentLBA);
}
std::uint64_t CGPTHeader::getOtherLBA() const {
  return le::load64(getRaw().otherLBA);
}
std::uint64_t CGPTHeader::getFirstUsableLBA() const {
  return le::load64(getRaw().firstUsableLBA);
}
std::uint64_t CGPTHeader::getLastUsableLBA() const {
  return le::load64(getRaw().lastUsableLBA);
}
tavo::CUniqueID CGPTHeader::getDiskID() const {
  return tavo::CUniqueID::fromBytesLittleEndian(getRaw().diskGUID);
}
std::uint64_t CGPTHeader::getEntryArrayStartLBA() const {
  return le::load64(getRaw().entryArrayStartLBA);
}
unsigned int CGPTHeader::getEntryCount() const {
  return le::load32(getRaw().entryCount);
}
unsigned int CGPTHeader::getEntrySize() const {
  return le::load32(getRaw().entrySize);
}
unsigned int CGPTHeader::getEntryArrayCRC() const {
  return le::load32(getRaw().entryArrayCRC);
}
unsigned int CGPTHeader::getRevision() const {
  return le::load32(getRaw().revision);
}
const tavo::TBuffer<unsigned char>& CGPTHeader::getBuffer() const {
  return buffer;
}
CGPTHeader::Raw& CGPTHeader::getRaw() {
  return *reinterpret_cast<Raw*>(buffer.getData());
}
const CGPTHeader::Raw& CGPTHeader::getRaw() const {
  return *reinterpret_cast<const Raw*>(buffer.getData());
}

unsigned int CGPTHeader::calcHeaderCRC(const tavo::TBuffer<unsigned char>& buffer) {
  if (!isCoverable(buffer)) {
    return 0;
  }
  return gpt::headerCRC(buffer.getData(), le::load32(buffer.getData() + gpt::kHeaderSizeOffset), crc32Update);
}

unsigned int CGPTHeader::calcEntryArrayCRC(const tavo::TBuffer<unsigned char>& buffer) {
  return crc32Update(0, buffer.getData(), buffer.getUsed());
}

}  // namespace quarn
