// The GPT layout: the partitions libblkid lists (it checks the headers and their CRCs and falls back to the
// alternate header), with the usable area and entry count from the header whose disk GUID libblkid reported.
#include <disk_layout/gpt_layout.h>
#include <disk_layout/little_endian.h>

#include "linux/layout_sectors.h"
#include "wide_text.h"

#include <cstring>
#include <string>

namespace quarn_winapi {
namespace host {
namespace {

namespace gpt = disk_layout::gpt;
namespace le = disk_layout::le;

// libblkid counts partition starts and sizes in 512-byte units whatever the disk's sector size.
constexpr std::uint64_t kBlkidSectorBytes = 512;
constexpr std::size_t kNameUnits = sizeof(PARTITION_INFORMATION_GPT::Name) / sizeof(WCHAR);

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The value of count hex digits at text[at]; false on anything else.
bool parseHex(const std::string& text, std::size_t at, std::size_t count, std::uint64_t& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    int digit = i < text.size() ? hexDigit(text[i]) : -1;
    if (digit < 0) {
      return false;
    }
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  return true;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" as a GUID; a zero GUID when the text is not of that form.
GUID guidOfText(const char* text) {
  GUID guid{};
  std::string value = text == nullptr ? std::string() : std::string(text);
  std::uint64_t data1 = 0;
  std::uint64_t data2 = 0;
  std::uint64_t data3 = 0;
  std::uint64_t clock = 0;
  std::uint64_t node = 0;
  if (value.size() != 36 || value[8] != '-' || value[13] != '-' || value[18] != '-' || value[23] != '-' ||
      !parseHex(value, 0, 8, data1) || !parseHex(value, 9, 4, data2) || !parseHex(value, 14, 4, data3) ||
      !parseHex(value, 19, 4, clock) || !parseHex(value, 24, 12, node)) {
    return guid;
  }
  guid.Data1 = static_cast<DWORD>(data1);
  guid.Data2 = static_cast<WORD>(data2);
  guid.Data3 = static_cast<WORD>(data3);
  guid.Data4[0] = static_cast<BYTE>(clock >> 8);
  guid.Data4[1] = static_cast<BYTE>(clock);
  for (int i = 0; i < 6; ++i) {
    guid.Data4[2 + i] = static_cast<BYTE>(node >> (8 * (5 - i)));
  }
  return guid;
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

bool sameGuid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

// The usable area and entry count of the header at lba, when it is a GPT header of that disk GUID with a usable
// area inside the disk.
bool readHeaderFields(const DiskSectors& disk, std::uint64_t lba, const GUID& diskId,
                      DRIVE_LAYOUT_INFORMATION_GPT& fields) {
  std::vector<unsigned char> sector;
  if (disk.getSectorSize() < gpt::kHeaderBytes || !disk.read(lba, sector) ||
      le::load64(sector.data() + gpt::kHeaderSignatureOffset) != gpt::kHeaderSignature ||
      !sameGuid(guidOfBytes(sector.data() + gpt::kDiskGUIDOffset), diskId)) {
    return false;
  }
  std::uint64_t firstUsable = le::load64(sector.data() + gpt::kFirstUsableLBAOffset);
  std::uint64_t lastUsable = le::load64(sector.data() + gpt::kLastUsableLBAOffset);
  if (lastUsable < firstUsable || lastUsable >= disk.getSectorCount()) {
    return false;
  }
  // Below the sector count, so the products stay within the disk's byte size.
  fields.StartingUsableOffset.QuadPart = static_cast<LONGLONG>(firstUsable * disk.getSectorSize());
  fields.UsableLength.QuadPart = static_cast<LONGLONG>((lastUsable - firstUsable + 1) * disk.getSectorSize());
  fields.MaxPartitionCount = le::load32(sector.data() + gpt::kEntryCountOffset);
  return true;
}

void copyName(const char* utf8Name, WCHAR (&name)[kNameUnits]) {
  std::u16string wide = detail::utf8ToUtf16(utf8Name == nullptr ? std::string() : std::string(utf8Name));
  for (std::size_t i = 0; i < kNameUnits && i < wide.size(); ++i) {
    name[i] = wide[i];
  }
}

// libblkid's 512-byte units as bytes, clamped where a hostile entry would leave LONGLONG.
LONGLONG bytesOfBlkidSectors(blkid_loff_t sectors) {
  constexpr std::uint64_t kMaxSectors = static_cast<std::uint64_t>(INT64_MAX) / kBlkidSectorBytes;
  std::uint64_t count = sectors < 0 ? 0 : static_cast<std::uint64_t>(sectors);
  return static_cast<LONGLONG>((count > kMaxSectors ? kMaxSectors : count) * kBlkidSectorBytes);
}

PARTITION_INFORMATION_EX entryOfPartition(const BlkidCalls& blkid, blkid_partition partition, DWORD number) {
  PARTITION_INFORMATION_EX entry{};
  entry.PartitionStyle = PARTITION_STYLE_GPT;
  entry.StartingOffset.QuadPart = bytesOfBlkidSectors(blkid.partition_get_start(partition));
  entry.PartitionLength.QuadPart = bytesOfBlkidSectors(blkid.partition_get_size(partition));
  entry.PartitionNumber = number;
  entry.Gpt.PartitionType = guidOfText(blkid.partition_get_type_string(partition));
  entry.Gpt.PartitionId = guidOfText(blkid.partition_get_uuid(partition));
  entry.Gpt.Attributes = blkid.partition_get_flags(partition);
  copyName(blkid.partition_get_name(partition), entry.Gpt.Name);
  return entry;
}

}  // namespace

void buildGptLayout(const BlkidCalls& blkid, const DiskSectors& disk, blkid_partlist partitions, DriveLayout& layout) {
  layout.partitionStyle = PARTITION_STYLE_GPT;
  layout.gpt.DiskId = guidOfText(blkid.parttable_get_id(blkid.partlist_get_table(partitions)));
  if (!readHeaderFields(disk, 1, layout.gpt.DiskId, layout.gpt) && disk.getSectorCount() > 1) {
    readHeaderFields(disk, disk.getSectorCount() - 1, layout.gpt.DiskId, layout.gpt);
  }
  int count = blkid.partlist_numof_partitions(partitions);
  for (int i = 0; i < count; ++i) {
    blkid_partition partition = blkid.partlist_get_partition(partitions, i);
    // libblkid lists nested tables' partitions too; only the GPT's own are entries of the layout.
    if (partition != nullptr && blkid.partition_get_table(partition) == blkid.partlist_get_table(partitions)) {
      layout.entries.push_back(entryOfPartition(blkid, partition, static_cast<DWORD>(layout.entries.size() + 1)));
    }
  }
}

}  // namespace host
}  // namespace quarn_winapi
