// The exFAT volume label: a directory entry of the root directory, whose first cluster the boot sector names.
#include "filesystems/probe/volume_labels.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <algorithm>
#include <cstdint>

namespace quarn {
namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr unsigned char kEndOfDirectory = 0x00;
constexpr unsigned char kVolumeLabelEntry = 0x83;
constexpr std::size_t kLabelLength = 1;
constexpr std::size_t kLabelText = 2;
constexpr std::size_t kMaxLabelUnits = 11;
// The format's own ranges: sectors of 512 to 4096 bytes, clusters of at most 32 MiB.
constexpr unsigned kMinSectorShift = 9;
constexpr unsigned kMaxSectorShift = 12;
constexpr unsigned kMaxClusterShift = 25;
constexpr std::uint32_t kFirstClusterNumber = 2;

// Where the root directory starts, in bytes from the volume's start; false when the fields are out of range.
// Below 2^32 x 2^12 + 2^32 x 2^25: the sum fits 64 bits.
bool rootDirectoryOffset(const CExFATHeader::Raw& raw, std::uint64_t& offset, std::uint64_t& clusterBytes) {
  unsigned sectorShift = raw.bytesPerSectorShift[0];
  unsigned clusterShift = sectorShift + raw.sectorsPerClusterShift[0];
  std::uint32_t rootCluster = le::load32(raw.firstClusterOfRootDir);
  if (sectorShift < kMinSectorShift || sectorShift > kMaxSectorShift || clusterShift > kMaxClusterShift ||
      rootCluster < kFirstClusterNumber || rootCluster - kFirstClusterNumber >= le::load32(raw.clusterCount)) {
    return false;
  }
  clusterBytes = std::uint64_t{1} << clusterShift;
  offset = (std::uint64_t{le::load32(raw.clusterHeapOffset)} << sectorShift) +
           (std::uint64_t{rootCluster - kFirstClusterNumber} << clusterShift);
  return true;
}

}  // namespace

std::string exFATVolumeLabel(ProbeWindow& window, const CExFATHeader::Raw& bootSector) {
  std::uint64_t offset = 0;
  std::uint64_t clusterBytes = 0;
  if (!rootDirectoryOffset(bootSector, offset, clusterBytes)) {
    return std::string();
  }
  std::size_t readBytes = static_cast<std::size_t>(std::min<std::uint64_t>(clusterBytes, probe_limits::kMaxPieceBytes));
  const unsigned char* entries = window.piece(offset, readBytes);
  if (entries == nullptr) {
    return std::string();
  }
  for (const unsigned char* entry = entries; entry < entries + readBytes; entry += kEntryBytes) {
    if (entry[0] == kEndOfDirectory) {
      break;
    }
    if (entry[0] == kVolumeLabelEntry) {
      std::size_t units = std::min<std::size_t>(entry[kLabelLength], kMaxLabelUnits);
      return utf16LabelText(entry + kLabelText, units, false);
    }
  }
  return std::string();
}

}  // namespace quarn
