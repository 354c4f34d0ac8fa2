// The MBR layout: the four slots of block 0, then the slots of each extended boot record along the chain.
#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include "linux/layout_sectors.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace quarn_winapi {
namespace host {
namespace {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

// The fault-tolerant flag bits Windows sets on the type of a mirrored or striped member.
constexpr unsigned char kFaultTolerantBit = 0x80;
constexpr unsigned char kFaultTolerantMask = 0xC0;

bool isContainerType(unsigned char type) { return type == mbr::kExtendedCHSType || type == mbr::kExtendedLBAType; }

// The types Windows mounts a file system from: FAT12, FAT16, FAT16 over 32 MiB, NTFS/exFAT, FAT32 (CHS and LBA),
// FAT16 LBA, and those of them marked fault-tolerant.
bool isRecognizedType(unsigned char type) {
  auto isPlainRecognized = [](unsigned char plain) {
    return plain == 0x01 || plain == 0x06 || plain == 0x07 || plain == 0x0B || plain == 0x0C || plain == 0x0E;
  };
  if (type == 0x04 || isPlainRecognized(type)) {
    return true;
  }
  return (type & kFaultTolerantBit) != 0 && isPlainRecognized(static_cast<unsigned char>(type & ~kFaultTolerantMask));
}

bool startsWithX86Jump(const unsigned char* sector) {
  return (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
}

bool isPowerOfTwo(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

// A FAT BIOS parameter block as FAT formatters write it: a sector size of 512 to 4096 bytes, a power-of-two
// cluster, reserved sectors, at least one FAT and a media descriptor.
bool hasFatParameterBlock(const unsigned char* sector) {
  unsigned bytesPerSector = le::load16(sector + 11);
  unsigned media = sector[21];
  return isPowerOfTwo(bytesPerSector) && bytesPerSector >= 512 && bytesPerSector <= 4096 &&
         isPowerOfTwo(sector[13]) && le::load16(sector + 14) != 0 && sector[16] != 0 &&
         (media == 0xF0 || media >= 0xF8);
}

bool isVolumeBootSector(const unsigned char* sector) {
  return startsWithX86Jump(sector) && (std::memcmp(sector + 3, "EXFAT   ", 8) == 0 ||
                                       std::memcmp(sector + 3, "NTFS    ", 8) == 0 || hasFatParameterBlock(sector));
}

bool isCHSAllZero(const unsigned char* chs) { return chs[0] == 0 && chs[1] == 0 && chs[2] == 0; }

// An entry counts when it has a type, a length and both CHS addresses.
bool isEntryAccepted(const unsigned char* entry) {
  return entry[mbr::kEntryType] != 0 && le::load32(entry + mbr::kEntrySectorCount) != 0 &&
         !isCHSAllZero(entry + mbr::kEntryFirstCHS) && !isCHSAllZero(entry + mbr::kEntryLastCHS);
}

// Windows' checksum of an MBR: the negated sum of its 128 little-endian 32-bit words.
DWORD mbrCheckSum(const unsigned char* sector) {
  std::uint32_t sum = 0;
  for (std::size_t offset = 0; offset < mbr::kSectorBytes; offset += 4) {
    sum += le::load32(sector + offset);
  }
  return 0u - sum;
}

// One slot as a layout entry; startBase is the sector its start counts from.
PARTITION_INFORMATION_EX entryOfSlot(const unsigned char* slot, std::uint64_t startBase, DWORD sectorSize) {
  PARTITION_INFORMATION_EX entry{};
  entry.PartitionStyle = PARTITION_STYLE_MBR;
  unsigned char type = slot[mbr::kEntryType];
  if (type == 0) {
    return entry;
  }
  std::uint32_t start = le::load32(slot + mbr::kEntryFirstLBA);
  // Both terms stay below 2^33 sectors of at most 2^16 bytes, far inside LONGLONG.
  entry.StartingOffset.QuadPart = static_cast<LONGLONG>((startBase + start) * sectorSize);
  entry.PartitionLength.QuadPart =
      static_cast<LONGLONG>(std::uint64_t{le::load32(slot + mbr::kEntrySectorCount)} * sectorSize);
  entry.Mbr.PartitionType = type;
  entry.Mbr.BootIndicator = slot[mbr::kEntryStatus] == mbr::kActiveStatus ? TRUE : FALSE;
  entry.Mbr.RecognizedPartition = isRecognizedType(type) ? TRUE : FALSE;
  entry.Mbr.HiddenSectors = start;
  return entry;
}

// The slots of one sector; a container's start counts from containerBase, the others' from the sector itself.
// Gives the first container slot's target, or 0 when the sector links nowhere.
std::uint64_t addSectorSlots(const unsigned char* sector, std::uint64_t sectorLba, std::uint64_t containerBase,
                             DWORD sectorSize, DriveLayout& layout) {
  std::uint64_t next = 0;
  for (std::size_t i = 0; i < mbr::kEntryCount; ++i) {
    const unsigned char* slot = mbr::entryAt(sector, i);
    bool container = isContainerType(slot[mbr::kEntryType]);
    layout.entries.push_back(entryOfSlot(slot, container ? containerBase : sectorLba, sectorSize));
    if (container && next == 0) {
      next = containerBase + le::load32(slot + mbr::kEntryFirstLBA);
    }
  }
  return next;
}

// The first container slot of the MBR: the extended partition, or false.
bool findExtendedPartition(const unsigned char* sector, std::uint64_t& start, std::uint64_t& end) {
  for (std::size_t i = 0; i < mbr::kEntryCount; ++i) {
    const unsigned char* slot = mbr::entryAt(sector, i);
    std::uint32_t count = le::load32(slot + mbr::kEntrySectorCount);
    std::uint32_t first = le::load32(slot + mbr::kEntryFirstLBA);
    if (isContainerType(slot[mbr::kEntryType]) && count != 0 && first != 0) {
      start = first;
      end = std::uint64_t{first} + count;
      return true;
    }
  }
  return false;
}

// The chain ends at a record outside the extended partition or the disk, at one seen before, at one that cannot
// be read or lacks the boot signature, and after mbr::kMaxExtendedBootRecords records.
void addExtendedBootRecords(const DiskSectors& disk, std::uint64_t extendedStart, std::uint64_t extendedEnd,
                            DriveLayout& layout) {
  std::set<std::uint64_t> visited;
  std::vector<unsigned char> sector;
  std::uint64_t record = extendedStart;
  while (visited.size() < mbr::kMaxExtendedBootRecords && record >= extendedStart && record < extendedEnd &&
         visited.insert(record).second && disk.read(record, sector) && hasBootSignature(sector)) {
    std::uint64_t next = addSectorSlots(sector.data(), record, extendedStart, disk.getSectorSize(), layout);
    if (next == 0) {
      break;
    }
    record = next;
  }
}

void numberPartitions(DriveLayout& layout) {
  DWORD number = 0;
  for (PARTITION_INFORMATION_EX& entry : layout.entries) {
    bool counts = entry.Mbr.PartitionType != 0 && !isContainerType(entry.Mbr.PartitionType);
    entry.PartitionNumber = counts ? ++number : 0;
  }
}

}  // namespace

bool hasBootSignature(const std::vector<unsigned char>& sector) {
  return sector.size() >= mbr::kSectorBytes && le::load16(sector.data() + mbr::kBootSignatureOffset) == mbr::kBootSignature;
}

bool hasProtectiveEntry(const std::vector<unsigned char>& sector) {
  for (std::size_t slot = 0; slot < mbr::kEntryCount; ++slot) {
    const unsigned char* entry = mbr::entryAt(sector.data(), slot);
    if (isEntryAccepted(entry) && entry[mbr::kEntryType] == mbr::kProtectiveType) {
      return true;
    }
  }
  return false;
}

// A disk partitioned after it held such a volume keeps the boot sector's bytes around the new table, so the boot
// sector alone does not decide: it is a volume only when no entry is accepted or a status byte is neither
// inactive nor active, which no partitioning tool writes.
bool isWholeDiskVolume(const std::vector<unsigned char>& sector) {
  if (sector.size() < mbr::kSectorBytes || !isVolumeBootSector(sector.data())) {
    return false;
  }
  bool anyAccepted = false;
  for (std::size_t slot = 0; slot < mbr::kEntryCount; ++slot) {
    anyAccepted = anyAccepted || isEntryAccepted(mbr::entryAt(sector.data(), slot));
  }
  return !anyAccepted || mbr::hasInvalidStatusByte(sector.data());
}

void buildMbrLayout(const DiskSectors& disk, const std::vector<unsigned char>& sector0, DriveLayout& layout) {
  layout.partitionStyle = PARTITION_STYLE_MBR;
  layout.mbr.Signature = le::load32(sector0.data() + mbr::kDiskSignatureOffset);
  layout.mbr.CheckSum = mbrCheckSum(sector0.data());
  addSectorSlots(sector0.data(), 0, 0, disk.getSectorSize(), layout);
  std::uint64_t extendedStart = 0;
  std::uint64_t extendedEnd = 0;
  if (findExtendedPartition(sector0.data(), extendedStart, extendedEnd)) {
    addExtendedBootRecords(disk, extendedStart, std::min(extendedEnd, disk.getSectorCount()), layout);
  }
  numberPartitions(layout);
}

}  // namespace host
}  // namespace quarn_winapi
