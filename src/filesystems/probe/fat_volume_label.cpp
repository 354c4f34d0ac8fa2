// The FAT volume label: an entry of the root directory, which a relabelling system keeps current and the boot
// sector's copy does not. FAT12 and FAT16 keep the root directory after the FATs, FAT32 in a cluster of its own.
#include "filesystems/probe/volume_labels.h"

#include "filesystems/oem_label.h"
#include "filesystems/probe/superblock_fields.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quarn {
namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr std::size_t kNameBytes = 11;
constexpr std::size_t kAttributes = 11;
constexpr std::size_t kClusterHigh = 20;
constexpr std::size_t kClusterLow = 26;
constexpr unsigned char kEndOfDirectory = 0x00;
constexpr unsigned char kDeletedEntry = 0xE5;
// A name that begins with the byte 0xE5 stores it as 0x05, which would otherwise mark the entry deleted.
constexpr unsigned char kStoredE5 = 0x05;
constexpr unsigned char kVolumeIDAttribute = 0x08;
constexpr unsigned char kDirectoryAttribute = 0x10;
constexpr unsigned char kLongNameMask = 0x3F;
constexpr unsigned char kLongNameAttributes = 0x0F;
constexpr std::uint32_t kFirstClusterNumber = 2;
const char kNoLabel[] = "NO NAME";

struct Place {
  std::uint64_t offset;
  std::uint64_t bytes;
};

// Where the root directory starts and how long it is, or its first cluster on FAT32, whose 16-bit FAT size is 0.
// The fields are at most 16 and 32 bits wide: every product stays below 2^57.
std::optional<Place> rootDirectory(const CFATHeader::Raw& raw) {
  std::uint64_t sectorBytes = le::load16(raw.bytesPerSector);
  std::uint64_t fatSectors = le::load16(raw.sectorsPerFAT16);
  std::uint64_t reserved = le::load16(raw.reservedSectors);
  if (fatSectors != 0) {
    return Place{(reserved + raw.fatCount[0] * fatSectors) * sectorBytes,
                 std::uint64_t{le::load16(raw.rootEntryCount)} * kEntryBytes};
  }
  std::uint32_t rootCluster = le::load32(raw.rootCluster);
  std::uint64_t clusterBytes = sectorBytes * raw.sectorsPerCluster[0];
  if (rootCluster < kFirstClusterNumber || clusterBytes == 0) {
    return std::nullopt;
  }
  std::uint64_t dataStart = (reserved + raw.fatCount[0] * std::uint64_t{le::load32(raw.sectorsPerFAT32)}) * sectorBytes;
  return Place{dataStart + (rootCluster - kFirstClusterNumber) * clusterBytes, clusterBytes};
}

bool isVolumeEntry(const unsigned char* entry) {
  unsigned char attributes = entry[kAttributes];
  return (attributes & kLongNameMask) != kLongNameAttributes &&
         (attributes & (kVolumeIDAttribute | kDirectoryAttribute)) == kVolumeIDAttribute &&
         le::load16(entry + kClusterHigh) == 0 && le::load16(entry + kClusterLow) == 0;
}

std::string entryLabel(const unsigned char* entry) {
  unsigned char name[kNameBytes];
  std::copy(entry, entry + kNameBytes, name);
  if (name[0] == kStoredE5) {
    name[0] = kDeletedEntry;
  }
  std::string label = oemLabelText(name, kNameBytes);
  return label == kNoLabel ? std::string() : label;
}

// The label of the first live volume entry; an empty one where only deleted volume entries are in reach; nothing
// where there is no volume entry at all.
std::optional<std::string> rootDirectoryLabel(ProbeWindow& window, const CFATHeader::Raw& raw) {
  std::optional<Place> place = rootDirectory(raw);
  if (!place || place->bytes < kEntryBytes) {
    return std::nullopt;
  }
  std::size_t readBytes = static_cast<std::size_t>(std::min<std::uint64_t>(place->bytes, probe_limits::kMaxPieceBytes));
  readBytes -= readBytes % kEntryBytes;
  const unsigned char* entries = window.piece(place->offset, readBytes);
  if (entries == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> label;
  for (const unsigned char* entry = entries; entry < entries + readBytes && entry[0] != kEndOfDirectory;
       entry += kEntryBytes) {
    if (!isVolumeEntry(entry)) {
      continue;
    }
    if (entry[0] != kDeletedEntry) {
      return entryLabel(entry);
    }
    label = std::string();
  }
  return label;
}

}  // namespace

std::string fatVolumeLabel(ProbeWindow& window, const CFATHeader& header) {
  std::optional<std::string> label = rootDirectoryLabel(window, header.getRaw());
  return label ? *label : header.getVolumeLabel().toUTF8();
}

}  // namespace quarn
