// The drive layout of a disk from its own sectors: the kernel's GPT parser first, then its MBR parser, then the
// kernel's rule for partitions at the disk's end; written out as DRIVE_LAYOUT_INFORMATION_EX.
#include "image/drive_layout.h"

#include "image/partition_rules.h"

#include <disk_layout/boot_sector_layout.h>
#include <disk_layout/mbr_layout.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace quarn_winapi {
namespace image {
namespace {

namespace mbr = disk_layout::mbr;

constexpr std::size_t kLayoutHeaderBytes = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);

bool isNumberedContainer(const PARTITION_INFORMATION_EX& entry) {
  return entry.PartitionStyle == PARTITION_STYLE_MBR && mbr::isExtendedType(entry.Mbr.PartitionType);
}

const HostPartition* findHostPartition(const std::vector<HostPartition>& partitions, DWORD number) {
  for (const HostPartition& partition : partitions) {
    if (partition.number == number) {
      return &partition;
    }
  }
  return nullptr;
}

// A partition the host made of something the table as parsed here does not show: its place and number alone.
PARTITION_INFORMATION_EX entryOfHostPartition(const HostPartition& partition, DWORD style) {
  PARTITION_INFORMATION_EX entry{};
  entry.PartitionStyle = static_cast<PARTITION_STYLE>(style);
  entry.StartingOffset.QuadPart = static_cast<LONGLONG>(partition.startBytes);
  entry.PartitionLength.QuadPart = static_cast<LONGLONG>(partition.lengthBytes);
  entry.PartitionNumber = partition.number;
  return entry;
}

// A volume formatted over the whole disk: its boot sector in block 0, of which the kernel's MBR rules make no
// partition. The kernel has nothing to show for it either way, and Windows shows such a disk as RAW. The entries
// that count are the kernel's partitions, where the raw reader counts the entries it accepts, so a volume's
// garbage slots that the kernel takes as partitions stand here.
bool isWholeDiskVolume(const std::vector<unsigned char>& block0, const DriveLayout& layout) {
  auto isKernelPartition = [](const PARTITION_INFORMATION_EX& entry) { return entry.PartitionNumber != 0; };
  std::size_t partitionCount =
      static_cast<std::size_t>(std::count_if(layout.entries.begin(), layout.entries.end(), isKernelPartition));
  return disk_layout::boot_sector::isWholeDiskVolume(block0.data(), partitionCount);
}

// The kernel makes no node for a partition that starts at or beyond the disk's end (its number stays used) and
// cuts one that runs past the end at the end.
// (The ends of a GPT's entries lie inside the disk already.)
void applyDiskEnd(DriveLayout& layout, std::uint64_t diskBytes) {
  for (PARTITION_INFORMATION_EX& entry : layout.entries) {
    if (entry.PartitionNumber == 0) {
      continue;
    }
    std::uint64_t start = static_cast<std::uint64_t>(entry.StartingOffset.QuadPart);
    std::uint64_t length = static_cast<std::uint64_t>(entry.PartitionLength.QuadPart);
    if (start >= diskBytes) {
      entry = unusedMbrEntry();
    } else if (length > diskBytes - start) {
      entry.PartitionLength.QuadPart = static_cast<LONGLONG>(diskBytes - start);
    }
  }
}

}  // namespace

DriveLayout parseDriveLayout(const SectorSource& disk) {
  DriveLayout layout;
  if (disk.getSectorSize() < mbr::kSectorBytes || disk.getSectorCount() == 0) {
    return layout;
  }
  std::vector<unsigned char> block0(disk.getSectorSize());
  if (!disk.read(0, 1, block0.data())) {
    return layout;
  }
  if (!parseGptPartitions(disk, block0, layout) && !parseMbrPartitions(disk, block0, layout)) {
    return DriveLayout();
  }
  if (layout.partitionStyle == PARTITION_STYLE_MBR) {
    if (isWholeDiskVolume(block0, layout)) {
      return DriveLayout();
    }
    // The sector count is at most 2^64 / the sector size, as the disk's byte size is.
    applyDiskEnd(layout, disk.getSectorCount() * disk.getSectorSize());
  }
  return layout;
}

void applyHostPartitions(DriveLayout& layout, const std::vector<HostPartition>& partitions) {
  if (partitions.empty() || layout.partitionStyle == PARTITION_STYLE_RAW) {
    return;
  }
  std::vector<PARTITION_INFORMATION_EX> entries;
  std::vector<DWORD> shown;
  for (PARTITION_INFORMATION_EX entry : layout.entries) {
    const HostPartition* partition = entry.PartitionNumber == 0 ? nullptr : findHostPartition(partitions, entry.PartitionNumber);
    if (partition != nullptr) {
      entry.StartingOffset.QuadPart = static_cast<LONGLONG>(partition->startBytes);
      // The host's node of an extended partition covers its first sectors only; the container keeps its length.
      if (!isNumberedContainer(entry)) {
        entry.PartitionLength.QuadPart = static_cast<LONGLONG>(partition->lengthBytes);
      }
      shown.push_back(entry.PartitionNumber);
    } else if (entry.PartitionNumber != 0) {
      // A partition the host has no node for is none; an MBR sector keeps its four entries.
      if (layout.partitionStyle != PARTITION_STYLE_MBR) {
        continue;
      }
      entry = unusedMbrEntry();
    }
    entries.push_back(entry);
  }
  for (const HostPartition& partition : partitions) {
    if (std::find(shown.begin(), shown.end(), partition.number) == shown.end()) {
      entries.push_back(entryOfHostPartition(partition, layout.partitionStyle));
    }
  }
  while (layout.partitionStyle == PARTITION_STYLE_MBR && entries.size() % mbr::kEntryCount != 0) {
    entries.push_back(unusedMbrEntry());
  }
  layout.entries = std::move(entries);
}

DWORD fillDriveLayoutEx(const DriveLayout& layout, void* outBuffer, DWORD outSize, DWORD& bytesReturned) {
  std::uint64_t entryCount = layout.entries.size();
  constexpr std::uint64_t kMaxEntries = (UINT32_MAX - kLayoutHeaderBytes) / sizeof(PARTITION_INFORMATION_EX);
  if (entryCount > kMaxEntries ||
      outSize < kLayoutHeaderBytes + entryCount * sizeof(PARTITION_INFORMATION_EX)) {
    return ERROR_INSUFFICIENT_BUFFER;
  }
  if (outBuffer == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  DRIVE_LAYOUT_INFORMATION_EX header{};
  header.PartitionStyle = layout.partitionStyle;
  header.PartitionCount = static_cast<DWORD>(entryCount);
  if (layout.partitionStyle == PARTITION_STYLE_MBR) {
    header.Mbr = layout.mbr;
  } else if (layout.partitionStyle == PARTITION_STYLE_GPT) {
    header.Gpt = layout.gpt;
  }
  auto* bytes = static_cast<unsigned char*>(outBuffer);
  std::memcpy(bytes, &header, kLayoutHeaderBytes);
  if (entryCount != 0) {
    std::memcpy(bytes + kLayoutHeaderBytes, layout.entries.data(), entryCount * sizeof(PARTITION_INFORMATION_EX));
  }
  bytesReturned = static_cast<DWORD>(kLayoutHeaderBytes + entryCount * sizeof(PARTITION_INFORMATION_EX));
  return ERROR_SUCCESS;
}

}  // namespace image
}  // namespace quarn_winapi
