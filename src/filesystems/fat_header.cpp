// CFATHeader: the boot sector and BIOS parameter block of a FAT12, FAT16 or FAT32 volume.
#include <quarn/filesystems.h>

#include <disk_layout/boot_sector_layout.h>
#include <disk_layout/little_endian.h>

#include "filesystems/int_result.h"
#include "filesystems/oem_label.h"
#include "formats/stream_alignment.h"

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/string.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

namespace quarn {

namespace fat = disk_layout::fat;
namespace le = disk_layout::le;

namespace {

using Raw = CFATHeader::Raw;

static_assert(sizeof(Raw) == 353, "the header keeps the first 353 bytes of the boot sector");
static_assert(alignof(Raw) == 1, "Raw lies over any byte of a buffer");
static_assert(offsetof(Raw, bytesPerSector) == fat::kBytesPerSectorOffset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, sectorsPerCluster) == fat::kSectorsPerClusterOffset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, reservedSectors) == fat::kReservedSectorsOffset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, fatCount) == fat::kFatCountOffset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, rootEntryCount) == fat::kRootEntryCountOffset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, totalSectors16) == fat::kTotalSectors16Offset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, sectorsPerFAT16) == fat::kSectorsPerFat16Offset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, totalSectors32) == fat::kTotalSectors32Offset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, sectorsPerFAT32) == fat::kSectorsPerFat32Offset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, rootCluster) == fat::kRootClusterOffset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, fsInfoSector) == fat::kFsInfoSectorOffset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, media) == fat::kMediaOffset, "BIOS parameter block offsets");
static_assert(sizeof(Raw) >= fat::kParameterBlockEnd, "the parameter block rule reads the kept bytes only");

const char kInvalidDataMessage[] = "Error reading FAT filesystem header. Invalid data.";
const char kNoSectorSizeMessage[] =
    "Error: CFATHeader::getFirstClusterOffset called on header with bytesPerSector=0";

// Reads the boot sector at the stream's position in whole granules into an aligned buffer, then keeps its start.
void readBootSector(tavo::IInStream& stream, Raw& raw) {
  tavo::TBuffer<unsigned char> sector = readAligned(stream, sizeof(Raw));
  std::memcpy(&raw, sector.getData(), sizeof(Raw));
}

// The kept bytes as an array, so fields are read by offset without a cast.
std::array<unsigned char, sizeof(Raw)> bytesOf(const Raw& raw) {
  std::array<unsigned char, sizeof(Raw)> bytes;
  std::memcpy(bytes.data(), &raw, sizeof raw);
  return bytes;
}

std::uint32_t totalSectors(const Raw& raw) {
  return fat::totalSectors(bytesOf(raw).data());
}

std::uint32_t sectorsPerFAT(const Raw& raw) {
  return fat::sectorsPerFat(bytesOf(raw).data());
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

// Where the extended boot record lies: after the FAT32 fields on a FAT32 volume, whose 16-bit FAT size is 0,
// else right after the common fields.
struct ExtendedBootRecord {
  std::size_t signature;
  std::size_t volumeID;
  std::size_t volumeLabel;
};
constexpr ExtendedBootRecord kFAT16BootRecord{38, 39, 43};
constexpr ExtendedBootRecord kFAT32BootRecord{66, 67, 71};
constexpr std::size_t kVolumeLabelBytes = 11;
// 0x29 marks a record with volume ID, label and file system type; the older 0x28 carries the volume ID alone.
constexpr unsigned char kFullBootRecordSignature = 0x29;
constexpr unsigned char kShortBootRecordSignature = 0x28;
const char kNoLabel[] = "NO NAME";

// FAT12 and FAT16 told apart by cluster count: fewer than 4085 clusters make FAT12.
constexpr std::int64_t kMaxFAT12Clusters = 4084;

ExtendedBootRecord bootRecordOf(const Raw& raw) {
  return le::load16(raw.sectorsPerFAT16) == 0 ? kFAT32BootRecord : kFAT16BootRecord;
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
  if (!fat::hasValidParameterBlock(bytesOf(raw).data())) {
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

// As the drivers decide: a volume without a 16-bit FAT size has no fixed root directory and is FAT32 whatever its
// cluster count, which decides only between FAT12 and FAT16.
int CFATHeader::getFATType() const {
  if (le::load16(raw.sectorsPerFAT16) == 0) {
    return 32;
  }
  return getTotalClusterCount() <= kMaxFAT12Clusters ? 12 : 16;
}

tavo::String CFATHeader::getVolumeLabel() const {
  ExtendedBootRecord record = bootRecordOf(raw);
  std::array<unsigned char, sizeof(Raw)> bytes = bytesOf(raw);
  if (bytes[record.signature] != kFullBootRecordSignature) {
    return tavo::String();
  }
  std::string label = oemLabelText(bytes.data() + record.volumeLabel, kVolumeLabelBytes);
  return label == kNoLabel ? tavo::String() : tavo::String(label);
}

std::uint32_t CFATHeader::getVolumeSerialNumber() const {
  ExtendedBootRecord record = bootRecordOf(raw);
  std::array<unsigned char, sizeof(Raw)> bytes = bytesOf(raw);
  unsigned char signature = bytes[record.signature];
  if (signature != kFullBootRecordSignature && signature != kShortBootRecordSignature) {
    return 0;
  }
  return le::load32(bytes.data() + record.volumeID);
}

CFATHeader::Raw& CFATHeader::getRaw() {
  return raw;
}

const CFATHeader::Raw& CFATHeader::getRaw() const {
  return raw;
}

}  // namespace quarn
