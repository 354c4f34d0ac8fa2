// The MBR as the Linux kernel takes it: block 0 with the boot signature, every status byte 0x00 or 0x80 and no
// protective entry; each slot with a size is a partition whatever its type, and each extended slot's chain of
// extended boot records is walked as the kernel walks it.
#include "image/partition_rules.h"

#include <algorithm>

#include <disk_layout/ebr_chain.h>
#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

namespace quarn_winapi {
namespace image {
namespace {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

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

// The layout's four entries of each extended boot record, in chain order, from the one walk of the chains.
class ChainEntries {
 public:
  ChainEntries(const SectorSource& source, DriveLayout& target)
      : disk(source), layout(target), sector(source.getSectorSize()) {}

  // The record's first 512 bytes, of a sector of the disk's own size.
  bool read(std::uint64_t recordSector, unsigned char* bytes) {
    if (!disk.read(recordSector, 1, sector.data())) {
      return false;
    }
    std::copy(sector.begin(), sector.begin() + mbr::kSectorBytes, bytes);
    return true;
  }

  void beginChain(std::uint64_t /*extendedStart*/, std::uint64_t /*extendedSize*/) {}
  void reachRecord(std::uint64_t /*recordSector*/) {}
  void endChain(mbr::ChainEnd /*end*/, std::uint64_t /*recordSector*/) {}

  // A logical partition carries its number, a link is a container entry numbered 0, every other slot is unused.
  void visitRecord(const mbr::ChainRecord& record) {
    const std::uint64_t sectorSize = disk.getSectorSize();
    for (std::size_t index = 0; index < mbr::kEntryCount; ++index) {
      const mbr::ChainSlot& slot = record.slots[index];
      const unsigned char* bytes = mbr::entryAt(record.bytes, index);
      if (slot.role == mbr::ChainSlotRole::Unused) {
        layout.entries.push_back(unusedMbrEntry());
      } else {
        layout.entries.push_back(entryOfSlot(bytes, slot.firstSector, slot.number, sectorSize));
      }
    }
  }

 private:
  const SectorSource& disk;
  DriveLayout& layout;
  std::vector<unsigned char> sector;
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
  ChainEntries chainEntries(disk, layout);
  mbr::walkExtendedChains(block0.data(), chainEntries, chainEntries);
  return true;
}

}  // namespace image
}  // namespace quarn_winapi
