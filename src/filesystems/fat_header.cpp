// CFATHeader: the boot sector and BIOS parameter block of a FAT12, FAT16 or FAT32 volume.
#include <quarn/filesystems.h>

#include "filesystems/int_result.h"
#include "formats/little_endian.h"
#include "formats/stream_alignment.h"

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/string.h>

#include <cstddef>
#include <cstring>

namespace quarn {
namespace {

using Raw = CFATHeader::Raw;

static_assert(sizeof(Raw) == 353, "the header keeps the first 353 bytes of the boot sector");
static_assert(alignof(Raw) == 1, "Raw lies over any byte of a buffer");
static_assert(offsetof(Raw, bytesPerSector) == 11, "BIOS parameter block offsets");
static_assert(offsetof(Raw, sectorsPerCluster) == 13, "BIOS parameter block offsets");
static_assert(offsetof(Raw, reservedSectors) == 14, "BIOS parameter block offsets");
static_assert(offsetof(Raw, fatCount) == 16, "BIOS parameter block offsets");
static_assert(offsetof(Raw, rootEntryCount) == 17, "BIOS parameter block offsets");
static_assert(offsetof(Raw, totalSectors16) == 19, "BIOS parameter block offsets");
static_assert(offsetof(Raw, sectorsPerFAT16) == 22, "BIOS parameter block offsets");
static_assert(offsetof(Raw, totalSectors32) == 32, "BIOS parameter block offsets");
static_assert(offsetof(Raw, sectorsPerFAT32) == 36, "BIOS parameter block offsets");
static_assert(offsetof(Raw, rootCluster) == 44, "BIOS parameter block offsets");
static_assert(offsetof(Raw, fsInfoSector) == 48, "BIOS parameter block offsets");

const char kInvalidDataMessage[] = "Error reading FAT filesystem header. Invalid data.";
const char kNoSectorSizeMessage[] =
    "Error: CFATHeader::getFirstClusterOffset called on header with bytesPerSector=0";

// Reads the boot sector at the stream's position in whole granules into an aligned buffer, then keeps its start.
void readBootSector(tavo::IInStream& stream, Raw& raw) {
  tavo::TBuffer<unsigned char> sector = readAligned(stream, sizeof(Raw));
  std::memcpy(&raw, sector.getData(), sizeof(Raw));
}

// The 16-bit field, or the 32-bit one when the 16-bit one is 0; unsigned, as the format defines both.
std::uint32_t totalSectors(const Raw& raw) {
  std::uint32_t small = le::load16(raw.totalSectors16);
  return small != 0 ? small : le::load32(raw.totalSectors32);
}

std::uint32_t sectorsPerFAT(const Raw& raw) {
  std::uint32_t small = le::load16(raw.sectorsPerFAT16);
  return small != 0 ? small : le::load32(raw.sectorsPerFAT32);
}

// Checks 5 and 6 hold for every FAT volume, FAT12 and FAT16 included, where those bytes lie in the volume label.
bool hasValidData(const Raw& raw) {
  std::uint32_t bytesPerSector = le::load16(raw.bytesPerSector);
  return bytesPerSector != 0 && bytesPerSector % 512 == 0 && raw.fatCount[0] != 0 && totalSectors(raw) != 0 &&
         sectorsPerFAT(raw) != 0 && le::load32(raw.rootCluster) >= 2 && le::load16(raw.fsInfoSector) >= 1;
}

// The sectors before the data area: reserved sectors, the FATs and the FAT12/FAT16 root directory. In 64 bits the
// sum cannot wrap: at most 65535 + 255 x (2^32 - 1) + 4096 sectors, below 2^40.
std::uint64_t firstDataSector(const Raw& raw) {
  std::uint64_t bytesPerSector = le::load16(raw.bytesPerSector);
  if (bytesPerSector == 0) {
    throw tavo::CError(kNoSectorSizeMessage);
  }
  std::uint64_t rootDirectorySectors =
      (std::uint64_t{le::load16(raw.rootEntryCount)} * 32 + bytesPerSector - 1) / bytesPerSector;
  return std::uint64_t{le::load16(raw.reservedSectors)} + std::uint64_t{raw.fatCount[0]} * sectorsPerFAT(raw) +
         rootDirectorySectors;
}

}  // namespace

CFATHeader::CFATHeader() : raw() {}
CFATHeader::CFATHeader(const CFATHeader& other) = default;
CFATHeader::CFATHeader(CFATHeader&& other) noexcept = default;
CFATHeader& CFATHeader::operator=(const CFATHeader& other) = default;
CFATHeader& CFATHeader::operator=(CFATHeader&& other) noexcept = default;
CFATHeader::~CFATHeader() = default;

void CFATHeader::load(tavo::IInStream& stream) {
  readBootSector(stream, raw);
  if (!hasValidData(raw)) {
    throw tavo::CError(kInvalidDataMessage);
  }
}

// At most 65535 x 255 bytes: no overflow.
int CFATHeader::getClusterSizeBytes() const {
  return getSectorSizeBytes() * raw.sectorsPerCluster[0];
}

int CFATHeader::getSectorSizeBytes() const {
  return le::load16(raw.bytesPerSector);
}

// A header without a cluster size, or whose FATs reach past the volume's end, has no data area to count.
std::int64_t CFATHeader::getTotalClusterCount() const {
  std::uint64_t dataStart = firstDataSector(raw);
  std::uint64_t sectors = totalSectors(raw);
  std::uint32_t sectorsPerCluster = raw.sectorsPerCluster[0];
  if (sectorsPerCluster == 0 || sectors <= dataStart) {
    return 0;
  }
  return static_cast<std::int64_t>((sectors - dataStart) / sectorsPerCluster);
}

// The product stays below 2^57: 64 bits hold it.
int CFATHeader::getFirstClusterOffsetBytes() const {
  return toIntResult("CFATHeader", firstDataSector(raw) * le::load16(raw.bytesPerSector), "getFirstClusterOffsetBytes");
}

int CFATHeader::getFirstClusterNumber() const {
  return 2;
}

int CFATHeader::getNumberOfSectors() const {
  return toIntResult("CFATHeader", totalSectors(raw), "getNumberOfSectors");
}

int CFATHeader::getSectorsPerFAT() const {
  return toIntResult("CFATHeader", sectorsPerFAT(raw), "getSectorsPerFAT");
}

CFATHeader::Raw& CFATHeader::getRaw() {
  return raw;
}

const CFATHeader::Raw& CFATHeader::getRaw() const {
  return raw;
}

}  // namespace quarn
