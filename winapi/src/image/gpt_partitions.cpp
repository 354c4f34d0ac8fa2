// The GPT as the Linux kernel takes it: a protective entry starting at LBA 1, then the primary header and its
// entry array, each checked as the kernel checks them. The kernel reads the alternate header only where the
// primary names it, and only to compare, so a disk whose primary header fails has no GPT.
#include "image/partition_rules.h"

#include <disk_layout/crc32.h>
#include <disk_layout/gpt_layout.h>
#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quarn_winapi {
namespace image {
namespace {

namespace gpt = disk_layout::gpt;
namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

constexpr std::uint64_t kPrimaryHeaderLBA = 1;
// The largest entry array the kernel allocates (KMALLOC_MAX_SIZE on x86-64): 32768 entries of 128 bytes. A header
// declaring more is refused before anything of its array is read.
constexpr std::uint64_t kMaxEntryArrayBytes = 4ull * 1024 * 1024;
// The array is read and its CRC taken in pieces of this size; only the entries the kernel can number are kept.
constexpr std::uint64_t kEntryArrayPieceBytes = 64 * 1024;
constexpr std::uint64_t kNumberedEntries = kPartitionSlots - 1;

// The header's own checks: signature, size from 92 bytes to a sector, CRC, its own LBA, a usable range inside
// the disk, 128-byte entries, and an array the kernel would allocate.
bool isHeaderValid(const SectorSource& disk, const std::vector<unsigned char>& header) {
  std::uint64_t lastLBA = disk.getSectorCount() - 1;
  std::uint32_t headerSize = le::load32(header.data() + gpt::kHeaderSizeOffset);
  if (le::load64(header.data() + gpt::kHeaderSignatureOffset) != gpt::kHeaderSignature ||
      headerSize < gpt::kHeaderBytes || headerSize > header.size() ||
      gpt::headerCRC(header.data(), headerSize, disk_layout::crc32Update) !=
          le::load32(header.data() + gpt::kHeaderCRCOffset) ||
      le::load64(header.data() + gpt::kCurrentLBAOffset) != kPrimaryHeaderLBA) {
    return false;
  }
  std::uint64_t firstUsable = le::load64(header.data() + gpt::kFirstUsableLBAOffset);
  std::uint64_t lastUsable = le::load64(header.data() + gpt::kLastUsableLBAOffset);
  std::uint64_t entryCount = le::load32(header.data() + gpt::kEntryCountOffset);
  // An empty array is no array: the kernel allocates nothing for it and takes no GPT.
  return firstUsable <= lastLBA && lastUsable <= lastLBA && lastUsable >= firstUsable &&
         le::load32(header.data() + gpt::kEntrySizeOffset) == gpt::kEntryBytes && entryCount != 0 &&
         entryCount * gpt::kEntryBytes <= kMaxEntryArrayBytes;
}

// The first entries of the array, those the kernel can number; false when the array does not lie whole inside
// the disk or its CRC fails. The array is at most kMaxEntryArrayBytes, read a piece at a time.
bool readNumberedEntries(const SectorSource& disk, const std::vector<unsigned char>& header,
                         std::vector<unsigned char>& entries) {
  const std::uint64_t sectorSize = disk.getSectorSize();
  const std::uint64_t arrayLBA = le::load64(header.data() + gpt::kEntryArrayLBAOffset);
  const std::uint64_t arrayBytes = std::uint64_t{le::load32(header.data() + gpt::kEntryCountOffset)} * gpt::kEntryBytes;
  const std::uint64_t arraySectors = (arrayBytes + sectorSize - 1) / sectorSize;
  if (arrayLBA >= disk.getSectorCount() || arraySectors > disk.getSectorCount() - arrayLBA) {
    return false;
  }
  const std::uint64_t keptBytes = std::min(arrayBytes, kNumberedEntries * gpt::kEntryBytes);
  // No larger than the array, and left unzeroed: every read fills the sectors it is given.
  const std::uint64_t pieceSectors =
      std::min(arraySectors, std::max<std::uint64_t>(1, kEntryArrayPieceBytes / sectorSize));
  std::unique_ptr<unsigned char[]> piece(new unsigned char[static_cast<std::size_t>(pieceSectors * sectorSize)]);
  entries.clear();
  entries.reserve(static_cast<std::size_t>(keptBytes));
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0; done < arraySectors;) {
    std::uint64_t sectors = std::min(pieceSectors, arraySectors - done);
    if (!disk.read(arrayLBA + done, sectors, piece.get())) {
      return false;
    }
    std::uint64_t pieceStart = done * sectorSize;
    std::uint64_t pieceBytes = std::min(sectors * sectorSize, arrayBytes - pieceStart);
    crc = disk_layout::crc32Update(crc, piece.get(), static_cast<std::size_t>(pieceBytes));
    if (pieceStart < keptBytes) {
      std::uint64_t kept = std::min(pieceBytes, keptBytes - pieceStart);
      entries.insert(entries.end(), piece.get(), piece.get() + kept);
    }
    done += sectors;
  }
  return crc == le::load32(header.data() + gpt::kEntryArrayCRCOffset);
}

// An on-disk GUID: the first three groups little-endian, the rest as bytes.
GUID guidOfBytes(const unsigned char* bytes) {
  GUID guid{};
  guid.Data1 = le::load32(bytes);
  guid.Data2 = le::load16(bytes + 4);
  guid.Data3 = le::load16(bytes + 6);
  std::memcpy(guid.Data4, bytes + 8, sizeof(guid.Data4));
  return guid;
}

// The kernel's test of an entry: a type GUID, and both ends inside the disk. The kernel does not compare the
// ends with each other; an entry that ends before it starts would make a partition of a wrapped size, so it is
// passed over here.
bool isEntryTaken(const unsigned char* entry, std::uint64_t lastLBA) {
  return !gpt::isGUIDZero(entry + gpt::kEntryTypeGUIDOffset) && gpt::entryFirstLBA(entry) <= lastLBA &&
         gpt::entryLastLBA(entry) <= lastLBA && gpt::entryLastLBA(entry) >= gpt::entryFirstLBA(entry);
}

PARTITION_INFORMATION_EX entryOfGpt(const unsigned char* entry, DWORD number, std::uint64_t sectorSize) {
  PARTITION_INFORMATION_EX info{};
  info.PartitionStyle = PARTITION_STYLE_GPT;
  std::uint64_t first = gpt::entryFirstLBA(entry);
  // Both ends lie inside the disk, so the byte figures stay within its byte size.
  info.StartingOffset.QuadPart = static_cast<LONGLONG>(first * sectorSize);
  info.PartitionLength.QuadPart = static_cast<LONGLONG>((gpt::entryLastLBA(entry) - first + 1) * sectorSize);
  info.PartitionNumber = number;
  info.Gpt.PartitionType = guidOfBytes(entry + gpt::kEntryTypeGUIDOffset);
  info.Gpt.PartitionId = guidOfBytes(entry + gpt::kEntryUniqueGUIDOffset);
  info.Gpt.Attributes = gpt::entryAttributeFlags(entry);
  for (std::size_t unit = 0; unit < gpt::kNameCodeUnits; ++unit) {
    info.Gpt.Name[unit] = static_cast<WCHAR>(le::load16(entry + gpt::kEntryNameOffset + 2 * unit));
  }
  return info;
}

void setHeaderFields(const std::vector<unsigned char>& header, std::uint64_t sectorSize,
                     DRIVE_LAYOUT_INFORMATION_GPT& fields) {
  std::uint64_t firstUsable = le::load64(header.data() + gpt::kFirstUsableLBAOffset);
  std::uint64_t lastUsable = le::load64(header.data() + gpt::kLastUsableLBAOffset);
  fields.DiskId = guidOfBytes(header.data() + gpt::kDiskGUIDOffset);
  // The usable range lies inside the disk, so the products stay within its byte size.
  fields.StartingUsableOffset.QuadPart = static_cast<LONGLONG>(firstUsable * sectorSize);
  fields.UsableLength.QuadPart = static_cast<LONGLONG>((lastUsable - firstUsable + 1) * sectorSize);
  fields.MaxPartitionCount = le::load32(header.data() + gpt::kEntryCountOffset);
}

}  // namespace

bool parseGptPartitions(const SectorSource& disk, const std::vector<unsigned char>& block0, DriveLayout& layout) {
  const std::uint64_t sectorSize = disk.getSectorSize();
  bool protective = block0.size() >= mbr::kSectorBytes && mbr::isProtectiveForLinux(block0.data());
  if (!protective || disk.getSectorCount() <= kPrimaryHeaderLBA) {
    return false;
  }
  std::vector<unsigned char> header(static_cast<std::size_t>(sectorSize));
  std::vector<unsigned char> entries;
  if (!disk.read(kPrimaryHeaderLBA, 1, header.data()) || !isHeaderValid(disk, header) ||
      !readNumberedEntries(disk, header, entries)) {
    return false;
  }
  layout.partitionStyle = PARTITION_STYLE_GPT;
  setHeaderFields(header, sectorSize, layout.gpt);
  const std::uint64_t lastLBA = disk.getSectorCount() - 1;
  for (std::size_t index = 0; (index + 1) * gpt::kEntryBytes <= entries.size(); ++index) {
    const unsigned char* entry = entries.data() + index * gpt::kEntryBytes;
    if (isEntryTaken(entry, lastLBA)) {
      layout.entries.push_back(entryOfGpt(entry, static_cast<DWORD>(index + 1), sectorSize));
    }
  }
  return true;
}

}  // namespace image
}  // namespace quarn_winapi
