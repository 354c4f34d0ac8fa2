// CNTFSBootSector: the boot sector of an NTFS volume, its BIOS parameter block and the place of its MFT.
#include <quarn/filesystems.h>

#include <disk_layout/boot_sector_layout.h>
#include <disk_layout/little_endian.h>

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

using Raw = CNTFSBootSector::Raw;

static_assert(sizeof(Raw) == 512, "the boot sector is 512 bytes");
static_assert(alignof(Raw) == 1, "Raw lies over any byte of a buffer");
static_assert(offsetof(Raw, oemID) == disk_layout::boot_sector::kFileSystemIdOffset, "BIOS parameter block offsets");
static_assert(offsetof(Raw, bytesPerSector) == 11, "BIOS parameter block offsets");
static_assert(offsetof(Raw, sectorsPerCluster) == 13, "BIOS parameter block offsets");
static_assert(offsetof(Raw, totalSectors) == 40, "BIOS parameter block offsets");
static_assert(offsetof(Raw, mftClusterNumber) == 48, "BIOS parameter block offsets");
static_assert(offsetof(Raw, mftMirrorClusterNumber) == 56, "BIOS parameter block offsets");
static_assert(offsetof(Raw, volumeSerialNumber) == 72, "BIOS parameter block offsets");
static_assert(offsetof(Raw, bootSignature) == 510, "BIOS parameter block offsets");

constexpr std::uint16_t kBootSignature = 0xAA55;
constexpr std::uint32_t kMinSectorBytes = 256;
constexpr std::uint32_t kMaxSectorBytes = 4096;
// The largest cluster NTFS formats; a larger one is a damaged field, not a volume.
constexpr std::uint64_t kMaxClusterBytes = 2 * 1024 * 1024;
// A sectors-per-cluster byte above 128 gives the count as a power of two: 2^(256 - byte) sectors.
constexpr unsigned kMaxDirectSectorsPerCluster = 128;
constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();

bool isPowerOfTwo(std::uint64_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

void readBootSector(tavo::IInStream& stream, Raw& raw) {
  tavo::TBuffer<unsigned char> sector = readAligned(stream, sizeof(Raw));
  std::memcpy(&raw, sector.getData(), sizeof(Raw));
}

bool hasNTFSName(const Raw& raw) {
  return std::memcmp(raw.oemID, disk_layout::boot_sector::kNtfsFileSystemId, sizeof raw.oemID) == 0;
}

std::uint64_t sectorsPerCluster(const Raw& raw) {
  unsigned byte = raw.sectorsPerCluster[0];
  if (byte <= kMaxDirectSectorsPerCluster) {
    return byte;
  }
  unsigned shift = 256 - byte;
  // Any shift that names a cluster NTFS can have is below 22; larger ones would not fit the bound anyway.
  return shift < 22 ? std::uint64_t{1} << shift : 0;
}

// 0 for a cluster size no NTFS volume has.
std::uint64_t clusterBytes(const Raw& raw) {
  std::uint64_t bytes = std::uint64_t{le::load16(raw.bytesPerSector)} * sectorsPerCluster(raw);
  return isPowerOfTwo(bytes) && bytes <= kMaxClusterBytes ? bytes : 0;
}

[[noreturn]] void refuse(const tavo::String& reason) {
  throw tavo::CError("Error reading NTFS boot sector: " + reason);
}

// Each field is checked alone, so that the products the getters form stay within 63 bits: the volume's byte size
// fits, and the MFT lies within the volume.
void checkParameters(const Raw& raw) {
  if (!hasNTFSName(raw)) {
    refuse("the sector does not name NTFS as its file system.");
  }
  if (le::load16(raw.bootSignature) != kBootSignature) {
    refuse("the sector does not end in the boot signature 0x55 0xAA.");
  }
  std::uint32_t sectorBytes = le::load16(raw.bytesPerSector);
  if (!isPowerOfTwo(sectorBytes) || sectorBytes < kMinSectorBytes || sectorBytes > kMaxSectorBytes) {
    refuse(tavo::String::format("bytes per sector %u is not a power of two from 256 to 4096.", sectorBytes));
  }
  if (clusterBytes(raw) == 0) {
    refuse(tavo::String::format("sectors per cluster 0x%02X gives no cluster size from one sector to 2 MiB.",
                                static_cast<unsigned>(raw.sectorsPerCluster[0])));
  }
  std::uint64_t totalSectors = le::load64(raw.totalSectors);
  if (totalSectors == 0 || totalSectors > static_cast<std::uint64_t>(kMaxInt64) / sectorBytes) {
    refuse("total sectors " + tavo::String::fromUInt64(totalSectors) + " gives no volume size.");
  }
  std::uint64_t totalClusters = totalSectors / sectorsPerCluster(raw);
  if (le::load64(raw.mftClusterNumber) >= totalClusters) {
    refuse("the MFT cluster " + tavo::String::fromUInt64(le::load64(raw.mftClusterNumber)) +
           " lies beyond the volume's " + tavo::String::fromUInt64(totalClusters) + " clusters.");
  }
}

}  // namespace

CNTFSBootSector::CNTFSBootSector() : raw() {}
CNTFSBootSector::CNTFSBootSector(const CNTFSBootSector& other) = default;
CNTFSBootSector::CNTFSBootSector(CNTFSBootSector&& other) noexcept = default;
CNTFSBootSector& CNTFSBootSector::operator=(const CNTFSBootSector& other) = default;
CNTFSBootSector& CNTFSBootSector::operator=(CNTFSBootSector&& other) noexcept = default;
CNTFSBootSector::~CNTFSBootSector() = default;

// The sector is kept only once it is checked, so a failed load leaves the one before.
void CNTFSBootSector::load(tavo::IInStream& stream) {
  Raw fresh;
  readBootSector(stream, fresh);
  checkParameters(fresh);
  raw = fresh;
}

int CNTFSBootSector::getSectorSizeBytes() const {
  return le::load16(raw.bytesPerSector);
}

// At most 2 MiB.
int CNTFSBootSector::getClusterSizeBytes() const {
  return static_cast<int>(clusterBytes(raw));
}

// The getters below answer from the fields as they are; a sector changed through getRaw after its load may hold
// values the load would refuse, and those are refused here rather than wrapped.
std::int64_t CNTFSBootSector::getTotalSectorCount() const {
  std::uint64_t totalSectors = le::load64(raw.totalSectors);
  if (totalSectors > static_cast<std::uint64_t>(kMaxInt64)) {
    refuse("total sectors " + tavo::String::fromUInt64(totalSectors) + " does not fit a signed 64-bit count.");
  }
  return static_cast<std::int64_t>(totalSectors);
}

std::int64_t CNTFSBootSector::getTotalClusterCount() const {
  std::uint64_t clusterSectors = sectorsPerCluster(raw);
  return clusterSectors == 0 ? 0 : getTotalSectorCount() / static_cast<std::int64_t>(clusterSectors);
}

std::int64_t CNTFSBootSector::getMFTClusterNumber() const {
  std::uint64_t cluster = le::load64(raw.mftClusterNumber);
  if (cluster > static_cast<std::uint64_t>(kMaxInt64)) {
    refuse("the MFT cluster " + tavo::String::fromUInt64(cluster) + " does not fit a signed 64-bit number.");
  }
  return static_cast<std::int64_t>(cluster);
}

std::int64_t CNTFSBootSector::getMFTOffsetBytes() const {
  std::int64_t cluster = getMFTClusterNumber();
  std::int64_t bytesPerCluster = getClusterSizeBytes();
  if (bytesPerCluster == 0 || cluster > kMaxInt64 / bytesPerCluster) {
    refuse("the MFT cluster " + tavo::String::fromUInt64(static_cast<std::uint64_t>(cluster)) +
           " has no byte offset at this cluster size.");
  }
  return cluster * bytesPerCluster;
}

std::uint64_t CNTFSBootSector::getVolumeSerialNumber() const {
  return le::load64(raw.volumeSerialNumber);
}

CNTFSBootSector::Raw& CNTFSBootSector::getRaw() {
  return raw;
}

const CNTFSBootSector::Raw& CNTFSBootSector::getRaw() const {
  return raw;
}

bool CNTFSBootSector::isNTFSBootSector(tavo::IInStream& stream) {
  Raw sector;
  readBootSector(stream, sector);
  return hasNTFSName(sector);
}

}  // namespace quarn
