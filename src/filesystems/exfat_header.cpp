// CExFATHeader: the main boot sector of an exFAT volume.
#include <quarn/filesystems.h>

#include <disk_layout/boot_sector_layout.h>
#include <disk_layout/little_endian.h>

#include "filesystems/int_result.h"
#include "formats/stream_alignment.h"

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/string.h>

#include <cstddef>
#include <cstring>
#include <limits>

namespace quarn {

namespace le = disk_layout::le;

namespace {

using Raw = CExFATHeader::Raw;

static_assert(sizeof(Raw) == 512, "the header keeps the whole main boot sector");
static_assert(alignof(Raw) == 1, "Raw lies over any byte of a buffer");
static_assert(offsetof(Raw, fileSystemName) == disk_layout::boot_sector::kFileSystemIdOffset,
              "main boot sector offsets");
static_assert(offsetof(Raw, volumeLength) == 72, "main boot sector offsets");
static_assert(offsetof(Raw, fatOffset) == 80, "main boot sector offsets");
static_assert(offsetof(Raw, clusterHeapOffset) == 88, "main boot sector offsets");
static_assert(offsetof(Raw, clusterCount) == 92, "main boot sector offsets");
static_assert(offsetof(Raw, bytesPerSectorShift) == 108, "main boot sector offsets");
static_assert(offsetof(Raw, sectorsPerClusterShift) == 109, "main boot sector offsets");
static_assert(offsetof(Raw, bootSignature) == 510, "main boot sector offsets");

const char kInvalidIDMessage[] = "Error reading exFAT filesystem header. Invalid filesystem id.";
const char kInvalidDataMessage[] = "Error reading exFAT filesystem header. Invalid data.";

// Reads the boot sector at the stream's position in whole granules into an aligned buffer, then keeps its start.
void readBootSector(tavo::IInStream& stream, Raw& raw) {
  tavo::TBuffer<unsigned char> sector = readAligned(stream, sizeof(Raw));
  std::memcpy(&raw, sector.getData(), sizeof(Raw));
}

// 2 to the power of (shift mod 32), in 64 bits so that every shift byte has a value.
std::uint64_t powerOfTwo(const unsigned char (&shift)[1]) {
  return std::uint64_t{1} << (shift[0] % 32);
}

bool hasFileSystemName(const Raw& raw) {
  return std::memcmp(raw.fileSystemName, disk_layout::boot_sector::kExFatFileSystemId, sizeof(raw.fileSystemName)) == 0;
}

bool hasValidData(const Raw& raw) {
  std::uint64_t volumeLength = le::load64(raw.volumeLength);
  std::uint64_t clusterHeapOffset = le::load32(raw.clusterHeapOffset);
  std::uint64_t sectorSize = powerOfTwo(raw.bytesPerSectorShift);
  if (le::load32(raw.fatOffset) >= volumeLength || clusterHeapOffset >= volumeLength) {
    return false;
  }
  // A sector of 2^31 bytes has no int size.
  if (sectorSize < 512 || sectorSize > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  // In 64 bits the end of the heap cannot wrap back below the volume length: it stays below 2^32 + 2^63.
  std::uint64_t heapSectors = le::load32(raw.clusterCount) * powerOfTwo(raw.sectorsPerClusterShift);
  return clusterHeapOffset + heapSectors <= volumeLength;
}

}  // namespace

CExFATHeader::CExFATHeader() : raw() {}
CExFATHeader::CExFATHeader(const CExFATHeader& other) = default;
CExFATHeader::CExFATHeader(CExFATHeader&& other) noexcept = default;
CExFATHeader& CExFATHeader::operator=(const CExFATHeader& other) = default;
CExFATHeader& CExFATHeader::operator=(CExFATHeader&& other) noexcept = default;
CExFATHeader::~CExFATHeader() = default;

void CExFATHeader::load(tavo::IInStream& stream) {
  readBootSector(stream, raw);
  if (!hasFileSystemName(raw)) {
    throw tavo::CError(kInvalidIDMessage);
  }
  if (!hasValidData(raw)) {
    throw tavo::CError(kInvalidDataMessage);
  }
}

bool CExFATHeader::isExFATBootSector(tavo::IInStream& stream) {
  Raw sector;
  readBootSector(stream, sector);
  return hasFileSystemName(sector);
}

// Both factors are at most 2^31: the product fits in 64 bits.
int CExFATHeader::getClusterSizeBytes() const {
  return toIntResult("CExFATHeader", powerOfTwo(raw.sectorsPerClusterShift) * powerOfTwo(raw.bytesPerSectorShift),
                     "getClusterSizeBytes");
}

int CExFATHeader::getSectorSizeBytes() const {
  return toIntResult("CExFATHeader", powerOfTwo(raw.bytesPerSectorShift), "getSectorSizeBytes");
}

std::int64_t CExFATHeader::getTotalClusterCount() const {
  return le::load32(raw.clusterCount);
}

// Below 2^32 x 2^31: the product fits in 64 bits.
int CExFATHeader::getFirstClusterOffsetBytes() const {
  return toIntResult("CExFATHeader", le::load32(raw.clusterHeapOffset) * powerOfTwo(raw.bytesPerSectorShift),
                     "getFirstClusterOffsetBytes");
}

// Numbered as the allocation bitmap counts, not as exFAT's own structures do (from 2).
int CExFATHeader::getFirstClusterNumber() const {
  return 0;
}

int CExFATHeader::getClusterSizeSectors() const {
  return toIntResult("CExFATHeader", powerOfTwo(raw.sectorsPerClusterShift), "getClusterSizeSectors");
}

CExFATHeader::Raw& CExFATHeader::getRaw() {
  return raw;
}

const CExFATHeader::Raw& CExFATHeader::getRaw() const {
  return raw;
}

}  // namespace quarn
