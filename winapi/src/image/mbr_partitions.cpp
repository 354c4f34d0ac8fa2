// The MBR as the Linux kernel takes it: block 0 with the boot signature, every status byte 0x00 or 0x80 and no
// protective entry; each slot with a size is a partition whatever its type, and each extended slot's chain of
// extended boot records is walked as the kernel walks it.
#include "image/partition_rules.h"

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

namespace quarn_winapi {
namespace image {
namespace {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

constexpr DWORD kFirstLogicalNumber = 5;
// The kernel gives up on a chain after this many records in a row without a partition, so that a chain that
// loops without one ends.
constexpr int kMaxRecordsWithoutPartition = 100;
// The fault-tolerant flag bits Windows sets on the type of a mirrored or striped member.
constexpr unsigned char kFaultTolerantBit = 0x80;
constexpr unsigned char kFaultTolerantMask = 0xC0;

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

// Windows' checksum of an MBR: the negated sum of its 128 little-endian 32-bit words.
DWORD mbrCheckSum(const unsigned char* sector) {
  std::uint32_t sum = 0;
  for (std::size_t offset = 0; offset < mbr::kSectorBytes; offset += 4) {
    sum += le::load32(sector + offset);
  }
  return 0u - sum;
}

std::uint32_t slotStart(const unsigned char* slot) { return le::load32(slot + mbr::kEntryFirstLBA); }
std::uint32_t slotSize(const unsigned char* slot) { return le::load32(slot + mbr::kEntrySectorCount); }

// A slot of block 0 with a size is a partition whatever its type, its number its slot's: the kernel asks no more of
// a slot, where the raw reader, which shows the table's entries, also wants a type and both CHS addresses.
bool isPrimaryPartitionSlot(const unsigned char* slot) { return slotSize(slot) != 0; }

// A slot as a layout entry at an absolute first sector; both terms stay below 2^33 sectors of at most 2^16
// bytes, far inside LONGLONG.
PARTITION_INFORMATION_EX entryOfSlot(const unsigned char* slot, std::uint64_t firstSector, DWORD number,
                                     std::uint64_t sectorSize) {
  PARTITION_INFORMATION_EX entry{};
  entry.PartitionStyle = PARTITION_STYLE_MBR;
  unsigned char type = slot[mbr::kEntryType];
  entry.StartingOffset.QuadPart = static_cast<LONGLONG>(firstSector * sectorSize);
  entry.PartitionLength.QuadPart = static_cast<LONGLONG>(slotSize(slot) * sectorSize);
  entry.PartitionNumber = number;
  entry.Mbr.PartitionType = type;
  entry.Mbr.BootIndicator = slot[mbr::kEntryStatus] == mbr::kActiveStatus ? TRUE : FALSE;
  entry.Mbr.RecognizedPartition = isRecognizedType(type) ? TRUE : FALSE;
  entry.Mbr.HiddenSectors = slotStart(slot);
  return entry;
}

// The walk of one extended partition's chain, numbering logical partitions on from the previous chains'.
class ChainWalk {
 public:
  ChainWalk(const SectorSource& source, DriveLayout& target, DWORD& nextNumber)
      : disk(source), layout(target), next(nextNumber), record(source.getSectorSize()) {}

  void walk(std::uint64_t extendedStart, std::uint64_t extendedSize) {
    std::uint64_t recordSector = extendedStart;
    std::uint64_t recordSize = extendedSize;
    for (int withoutPartition = 1; withoutPartition <= kMaxRecordsWithoutPartition && next < kPartitionSlots;
         ++withoutPartition) {
      if (!disk.read(recordSector, 1, record.data()) ||
          le::load16(record.data() + mbr::kBootSignatureOffset) != mbr::kBootSignature) {
        return;
      }
      const unsigned char* link = nullptr;
      if (addRecord(recordSector, recordSize, extendedStart, extendedSize, link)) {
        withoutPartition = 0;
      }
      if (link == nullptr || next >= kPartitionSlots) {
        return;
      }
      // A link counts from the extended partition's start, whatever it points at; the caps end a loop.
      recordSector = extendedStart + slotStart(link);
      recordSize = slotSize(link);
    }
  }

 private:
  // The kernel's rule for a record's slots: a slot with a size that is not of an extended type is a partition
  // (the third and fourth only inside the record's area and the extended partition), until the 255th number.
  bool isPartitionSlot(std::size_t index, const unsigned char* slot, std::uint64_t recordSector,
                       std::uint64_t recordSize, std::uint64_t extendedStart, std::uint64_t extendedSize) const {
    if (slotSize(slot) == 0 || mbr::isExtendedType(slot[mbr::kEntryType]) || next >= kPartitionSlots) {
      return false;
    }
    std::uint64_t offset = slotStart(slot);
    std::uint64_t size = slotSize(slot);
    std::uint64_t first = recordSector + offset;
    return index < 2 || (offset + size <= recordSize && first >= extendedStart &&
                         first + size <= extendedStart + extendedSize);
  }

  // The record's four entries; gives its first extended slot with a size as link. True when a partition was made.
  bool addRecord(std::uint64_t recordSector, std::uint64_t recordSize, std::uint64_t extendedStart,
                 std::uint64_t extendedSize, const unsigned char*& link) {
    const std::uint64_t sectorSize = disk.getSectorSize();
    bool madePartition = false;
    for (std::size_t index = 0; index < mbr::kEntryCount; ++index) {
      const unsigned char* slot = mbr::entryAt(record.data(), index);
      if (isPartitionSlot(index, slot, recordSector, recordSize, extendedStart, extendedSize)) {
        layout.entries.push_back(entryOfSlot(slot, recordSector + slotStart(slot), next++, sectorSize));
        madePartition = true;
      } else if (link == nullptr && slotSize(slot) != 0 && mbr::isExtendedType(slot[mbr::kEntryType])) {
        link = slot;
        layout.entries.push_back(entryOfSlot(slot, extendedStart + slotStart(slot), 0, sectorSize));
      } else {
        layout.entries.push_back(unusedMbrEntry());
      }
    }
    return madePartition;
  }

  const SectorSource& disk;
  DriveLayout& layout;
  DWORD& next;
  std::vector<unsigned char> record;
};

// The kernel's test of block 0: any status byte other than inactive or active means no MBR (the kernel then
// takes a FAT boot sector as a volume over the whole disk, which is no table either), and a protective entry
// leaves the disk to the GPT parser.
bool isTakenAsMbr(const std::vector<unsigned char>& block0) {
  if (block0.size() < mbr::kSectorBytes ||
      le::load16(block0.data() + mbr::kBootSignatureOffset) != mbr::kBootSignature ||
      mbr::hasInvalidStatusByte(block0.data())) {
    return false;
  }
  for (std::size_t slot = 0; slot < mbr::kEntryCount; ++slot) {
    if (mbr::entryAt(block0.data(), slot)[mbr::kEntryType] == mbr::kProtectiveType) {
      return false;
    }
  }
  return true;
}

}  // namespace

PARTITION_INFORMATION_EX unusedMbrEntry() {
  PARTITION_INFORMATION_EX entry{};
  entry.PartitionStyle = PARTITION_STYLE_MBR;
  return entry;
}

bool parseMbrPartitions(const SectorSource& disk, const std::vector<unsigned char>& block0, DriveLayout& layout) {
  if (!isTakenAsMbr(block0)) {
    return false;
  }
  const std::uint64_t sectorSize = disk.getSectorSize();
  layout.partitionStyle = PARTITION_STYLE_MBR;
  layout.mbr.Signature = le::load32(block0.data() + mbr::kDiskSignatureOffset);
  layout.mbr.CheckSum = mbrCheckSum(block0.data());
  layout.entries.reserve(mbr::kEntryCount);
  for (std::size_t index = 0; index < mbr::kEntryCount; ++index) {
    const unsigned char* slot = mbr::entryAt(block0.data(), index);
    layout.entries.push_back(isPrimaryPartitionSlot(slot)
                                 ? entryOfSlot(slot, slotStart(slot), static_cast<DWORD>(index + 1), sectorSize)
                                 : unusedMbrEntry());
  }
  // Every extended slot's chain, in slot order, its logical partitions numbered on from the chains before it.
  DWORD next = kFirstLogicalNumber;
  ChainWalk chain(disk, layout, next);
  for (std::size_t index = 0; index < mbr::kEntryCount; ++index) {
    const unsigned char* slot = mbr::entryAt(block0.data(), index);
    if (isPrimaryPartitionSlot(slot) && mbr::isExtendedType(slot[mbr::kEntryType])) {
      chain.walk(slotStart(slot), slotSize(slot));
    }
  }
  return true;
}

}  // namespace image
}  // namespace quarn_winapi
