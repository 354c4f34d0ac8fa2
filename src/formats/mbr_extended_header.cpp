// CMBRExtendedPartitionHeader: one extended boot record, its logical partition and the link to the next record.
#include <quarn/mbr.h>

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include "formats/stream_alignment.h"

#include <tavo/errors.h>

#include <cstddef>
#include <cstring>

namespace quarn {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

using Raw = CMBRExtendedPartitionHeader::Raw;
// load copies one whole sector over raw, so the struct must have exactly that size and keep its
// members at their on-disk offsets.
static_assert(sizeof(Raw) == mbr::kSectorBytes, "an extended boot record is one 512-byte sector");
static_assert(alignof(Raw) == 1, "Raw is read in place from byte buffers");
static_assert(offsetof(Raw, partitionEntries) == mbr::kEntriesOffset, "entries at 446");
static_assert(offsetof(Raw, signature) == mbr::kBootSignatureOffset, "boot signature at 510");

namespace {

const unsigned char* logicalEntry(const Raw& raw) {
  return raw.partitionEntries[0];
}
// Of this second entry only the first-LBA field is read, as the link to the next record.
const unsigned char* linkEntry(const Raw& raw) {
  return raw.partitionEntries[1];
}

}  // namespace

// Zeroes the record, so the getters return 0 until load has run.
CMBRExtendedPartitionHeader::CMBRExtendedPartitionHeader() : raw() {}
CMBRExtendedPartitionHeader::CMBRExtendedPartitionHeader(const CMBRExtendedPartitionHeader& other) = default;
CMBRExtendedPartitionHeader::CMBRExtendedPartitionHeader(CMBRExtendedPartitionHeader&& other) noexcept = default;
CMBRExtendedPartitionHeader& CMBRExtendedPartitionHeader::operator=(const CMBRExtendedPartitionHeader& other) =
    default;
CMBRExtendedPartitionHeader& CMBRExtendedPartitionHeader::operator=(CMBRExtendedPartitionHeader&& other) noexcept =
    default;
CMBRExtendedPartitionHeader::~CMBRExtendedPartitionHeader() = default;

// Reads into a separate buffer that suits the stream's alignment, since raw itself is only
// byte-aligned, and then copies the sector over. The signature is checked last because its getter
// reads raw; when that check throws, raw already holds the rejected sector, whereas a failing read
// leaves it unchanged.
void CMBRExtendedPartitionHeader::load(tavo::IInStream& stream) {
  tavo::TBuffer<unsigned char> sector = readAligned(stream, mbr::kSectorBytes);
  std::memcpy(&raw, sector.getData(), sizeof(Raw));
  if (getHeaderSignature() != mbr::kBootSignature) {
    throw tavo::CError("Error reading MBR extended partition header. Invalid header signature.");
  }
}

std::uint8_t CMBRExtendedPartitionHeader::getBootIndicator() const {
  return logicalEntry(raw)[mbr::kEntryStatus];
}
std::uint8_t CMBRExtendedPartitionHeader::getPartitionType() const {
  return logicalEntry(raw)[mbr::kEntryType];
}
// Counts from the block of this record, and that base is not added here: a record at block 1500
// with offset 63 places its logical partition at block 1563.
std::uint32_t CMBRExtendedPartitionHeader::getPartitionOffsetBlocks() const {
  return le::load32(logicalEntry(raw) + mbr::kEntryFirstLBA);
}
std::uint32_t CMBRExtendedPartitionHeader::getPartitionSizeBlocks() const {
  return le::load32(logicalEntry(raw) + mbr::kEntrySectorCount);
}
// Counts from the start of the whole extended partition, not from this record: with that start at
// 1000, a link of 500 leads to block 1500. A link of 0 ends the chain.
std::uint32_t CMBRExtendedPartitionHeader::getNextPartitionHeaderOffsetBlocks() const {
  return le::load32(linkEntry(raw) + mbr::kEntryFirstLBA);
}
std::uint16_t CMBRExtendedPartitionHeader::getHeaderSignature() const {
  return le::load16(raw.signature);
}
// Changes made through this reference are not checked against the signature; only load does that.
CMBRExtendedPartitionHeader::Raw& CMBRExtendedPartitionHeader::getRaw() {
  return raw;
}
const CMBRExtendedPartitionHeader::Raw& CMBRExtendedPartitionHeader::getRaw() const {
  return raw;
}

}  // namespace quarn
