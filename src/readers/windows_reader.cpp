// CPartitionTableReader_Windows: a drive's MBR or GPT table from the layout the operating system reports
// (IOCTL_DISK_GET_DRIVE_LAYOUT_EX), with the mounted volumes found on its partitions.
#include <quarn/gpt.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <disk_layout/block_range.h>
#include <disk_layout/little_endian.h>

#include "formats/block_size_check.h"
#include "formats/disk_limits.h"

#include <tavo/buffer.h>
#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/file_handle.h>
#include <tavo/log.h>
#include <tavo/unique_id.h>
#include <tavo/volumes.h>

#include <winapi/winapi.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace quarn {

namespace le = disk_layout::le;

namespace {

const char kAction[] = "CPartitionTableReader_Windows  readFromDisk";

static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) == limits::kDriveLayoutHeaderBytes,
              "the layout header is 48 bytes");
static_assert(sizeof(PARTITION_INFORMATION_EX) == limits::kDriveLayoutEntryBytes, "a layout entry is 144 bytes");

// Unclaimed blocks are looked for among blocks 0 to 62, the gap old disks leave before their first partition.
constexpr std::uint64_t kLeadingBlocks = 63;
constexpr std::size_t kGptNameUnits = 36;

// The layout as the system answered it: the header, and the entries that the answer holds.
struct DriveLayout {
  tavo::TBuffer<unsigned char> bytes;
  std::uint64_t bytesAnswered;
  DRIVE_LAYOUT_INFORMATION_EX header;
};

// A layout entry, with its style kept as the number the system gave: a value outside the enumeration must not
// be loaded as one.
struct LayoutEntry {
  std::uint32_t style;
  PARTITION_INFORMATION_EX fields;
};

// The four texts a partition carries about the volume on it; empty where unknown.
struct VolumeStrings {
  tavo::String displayName;
  tavo::String fileSystem;
  tavo::String label;
  tavo::String serialNumber;
};

[[noreturn]] void throwUnexpectedPartitionType() {
  throw tavo::CError("Unexpected partition type", "qrn", 2, tavo::CProps().add("func", kAction), nullptr);
}

// One ask for the layout into a buffer of bufferBytes; false when the system answers that it does not fit.
bool askDriveLayout(void* device, const tavo::String& path, std::uint64_t bufferBytes, DriveLayout& layout) {
  // Only the bytes the system answers are read, so the buffer needs no zeroing first.
  layout.bytes = tavo::TBuffer<unsigned char>::forOverwrite(static_cast<std::size_t>(bufferBytes), -1);
  DWORD bytesReturned = 0;
  if (!DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layout.bytes.getData(),
                       static_cast<DWORD>(layout.bytes.getUsed()), &bytesReturned, nullptr)) {
    std::uint32_t error = tavo::getLastSysError();
    if (error == ERROR_INSUFFICIENT_BUFFER && bufferBytes < limits::kMaxDriveLayoutBufferBytes) {
      return false;
    }
    tavo::throwSysError(error, tavo::CProps()
                                   .add("func", "DeviceIoControl(IOCTL_DISK_GET_DRIVE_LAYOUT_EX)")
                                   .add("action", kAction)
                                   .add("path", path));
  }
  layout.bytesAnswered = std::min<std::uint64_t>(bytesReturned, layout.bytes.getUsed());
  return true;
}

// The layout, asked into 1 MiB and, when that does not hold it, once more into the cap.
DriveLayout queryDriveLayout(void* device, const tavo::String& path) {
  DriveLayout layout{tavo::TBuffer<unsigned char>(), 0, {}};
  if (!askDriveLayout(device, path, limits::kDriveLayoutBufferBytes, layout)) {
    askDriveLayout(device, path, limits::kMaxDriveLayoutBufferBytes, layout);
  }
  if (layout.bytesAnswered < limits::kDriveLayoutHeaderBytes) {
    throw tavo::CError("The drive layout of " + path + " is " + tavo::String::fromUInt64(layout.bytesAnswered) +
                       " bytes long, shorter than its header of " +
                       tavo::String::fromUInt64(limits::kDriveLayoutHeaderBytes) + " bytes");
  }
  std::memcpy(&layout.header, layout.bytes.getData(), limits::kDriveLayoutHeaderBytes);
  return layout;
}

// The number of entries, refused when the answer (or the buffer) does not hold them all.
std::uint64_t checkedEntryCount(const DriveLayout& layout, const tavo::String& path) {
  std::uint64_t count = layout.header.PartitionCount;
  std::uint64_t entryBytesAnswered = layout.bytesAnswered - limits::kDriveLayoutHeaderBytes;
  if (count > limits::kMaxDriveLayoutEntries || count > entryBytesAnswered / limits::kDriveLayoutEntryBytes) {
    throw tavo::CError("The drive layout of " + path + " reports " + tavo::String::fromUInt64(count) +
                       " partitions, more than its " + tavo::String::fromUInt64(layout.bytesAnswered) +
                       " bytes hold");
  }
  return count;
}

LayoutEntry entryAt(const DriveLayout& layout, std::uint64_t index) {
  const unsigned char* bytes = layout.bytes.getData() + limits::kDriveLayoutHeaderBytes +
                               static_cast<std::size_t>(index) * limits::kDriveLayoutEntryBytes;
  LayoutEntry entry;
  entry.style = le::load32(bytes + offsetof(PARTITION_INFORMATION_EX, PartitionStyle));
  std::memcpy(&entry.fields, bytes, sizeof entry.fields);
  return entry;
}

// An entry whose first block holds an extended boot record: a container of the layout, which carries no volume.
bool isContainerEntry(const LayoutEntry& entry) {
  return entry.style == PARTITION_STYLE_MBR && CMBRPartition::isExtendedMBRType(entry.fields.Mbr.PartitionType);
}

// The name that the map keeps the drive's volumes under: the physical drive path of the disk the handle is open
// on, so that a host path finds them too; the path as given when the device is no whole disk (a file, or a
// partition, whose blocks would be taken for the disk's). A map of no drive finds no volume under any name, so
// the device is not asked for its number then.
tavo::String volumeLookupPath(const CVolumeDiskExtents& volumes, void* device, const tavo::String& path) {
  if (!volumes.getDiskPathEnum()->next()) {
    return path;
  }
  tavo::String drivePath = getPhysicalDrivePath(device);
  return drivePath.isEmpty() ? path : drivePath;
}

// What the information of the volume volume refers to tells; a failing piece is logged and the pieces fetched
// before it are kept.
VolumeStrings volumeStringsOf(const tavo::CVolumePointer& volume) {
  VolumeStrings strings;
  try {
    tavo::P<tavo::COnDemandVolumeInfo> info = tavo::COnDemandVolumeInfo::fromPointer(volume);
    tavo::P<tavo::TArray<tavo::CWindowsPath>> mountPoints = info->getMountPoints();
    if (mountPoints && mountPoints->getCount() >= 1) {
      strings.displayName = (*mountPoints)[0].getString();
    }
    strings.fileSystem = info->getFileSystemString();
    strings.label = info->getLabel();
    strings.serialNumber = info->getSerialNumber();
  } catch (const tavo::CError& error) {
    tavo::logError(error, "VolumeInfo could not be retrieved. will continue without it.", tavo::String());
  }
  return strings;
}

// The name's units up to the first NUL; the last of the 36 always ends the name.
std::size_t gptNameLength(PARTITION_INFORMATION_GPT& gpt) {
  gpt.Name[kGptNameUnits - 1] = 0;
  std::size_t length = 0;
  while (gpt.Name[length] != 0) {
    ++length;
  }
  return length;
}

// No volume lies on the partition, or none told anything: the partition carries no volume strings.
bool isEmpty(const VolumeStrings& volume) {
  return volume.displayName.isEmpty() && volume.fileSystem.isEmpty() && volume.label.isEmpty() &&
         volume.serialNumber.isEmpty();
}

disk_layout::BlockRange blocksOf(const CDiskExtent& extent) {
  return disk_layout::BlockRange(extent.getStart(), extent.getLength());
}

// The links of extended boot records (entries numbered 0) give way to the containers around them: of nested
// links only the outermost stays, a link inside an earlier, longer container or inside an earlier numbered one as
// long is dropped, and earlier links inside the new container, or equal to it, give way to it. A numbered
// container is a partition the host made and always stays, nested or not, as the kernel keeps every extended slot
// of the MBR.
bool isLink(const CPartition& container) { return container.getEntryNumber() == 0; }

void addContainer(CMBRPartitionTable& table, const tavo::P<CMBRPartition>& container) {
  tavo::TArray<tavo::P<CDiskExtent>>& extents = table.getDiskExtentArray();
  for (std::size_t index = extents.getCount(); index-- > 0;) {
    tavo::P<CMBRPartition> earlier = extents[index].cast<CMBRPartition>();
    if (!earlier || !earlier->isExtendedPartition()) {
      continue;
    }
    bool earlierEncloses = earlier->getLength() > container->getLength() ||
                           (!isLink(*earlier) && earlier->getLength() == container->getLength());
    if (earlierEncloses) {
      if (isLink(*container) && blocksOf(*earlier).contains(blocksOf(*container))) {
        return;
      }
    } else if (isLink(*earlier) && blocksOf(*container).contains(blocksOf(*earlier))) {
      extents.removeAt(index);
    }
  }
  table.add(container.get());
}

void addEBRSectors(CMBRPartitionTable& table, const DriveLayout& layout, std::uint64_t entryCount,
                   std::uint64_t blockSize) {
  for (std::uint64_t i = 0; i < entryCount; ++i) {
    LayoutEntry entry = entryAt(layout, i);
    if (isContainerEntry(entry)) {
      table.add(new CDiskExtent(static_cast<std::uint64_t>(entry.fields.StartingOffset.QuadPart) / blockSize, 1,
                                blockSize, CDiskExtent::EXTENT_PARTITION_TABLE));
    }
  }
}

// The GPT's own areas, from the on-disk headers, read through the device the layout came from; the partitions
// come from the layout alone.
void addGPTAreas(CGPTPartitionTable& table, tavo::CWindowsFileHandle&& device, const CDiskGeometry& geometry) {
  tavo::P<tavo::CDiskStream> stream(new tavo::CDiskStream(std::move(device), false));
  // The loading refuses block sizes outside those of disks; held at INT_MAX, a larger one cannot wrap into range.
  int blockSize = static_cast<int>(std::min<std::uint64_t>(geometry.getBlockSize(), INT_MAX));
  table.readFromDiskStream(*stream, blockSize, geometry.getLength(), false, false, true);
}

// The number a partition takes and the blocks it lies on.
struct EntryPlace {
  unsigned int entryNumber;
  std::uint64_t start;
  std::uint64_t length;
  std::uint64_t blockSize;
};

// The partition of an entry, through the constructor without volume strings where it carries none; the volume
// device path of every partition here is empty.
tavo::P<CMBRPartition> newMBRPartition(const EntryPlace& place, const PARTITION_INFORMATION_MBR& fields,
                                       const VolumeStrings& volume) {
  bool boot = fields.BootIndicator == 1;
  if (isEmpty(volume)) {
    return tavo::P<CMBRPartition>(
        new CMBRPartition(place.start, place.length, place.blockSize, fields.PartitionType, boot));
  }
  return tavo::P<CMBRPartition>(new CMBRPartition(place.start, place.length, place.blockSize, fields.PartitionType,
                                                  boot, volume.displayName, volume.fileSystem, volume.label,
                                                  volume.serialNumber, tavo::String()));
}

tavo::P<CGPTPartition> newGPTPartition(const EntryPlace& place, PARTITION_INFORMATION_GPT& fields,
                                       const VolumeStrings& volume) {
  std::array<char16_t, kGptNameUnits> name{};
  std::size_t nameLength = gptNameLength(fields);
  std::copy(fields.Name, fields.Name + nameLength, name.begin());
  tavo::CUniqueID type = tavo::CUniqueID::fromGUID(fields.PartitionType);
  if (isEmpty(volume)) {
    return tavo::P<CGPTPartition>(new CGPTPartition(place.start, place.length, place.blockSize, type, name.data(),
                                                    nameLength, fields.Attributes));
  }
  return tavo::P<CGPTPartition>(new CGPTPartition(
      place.start, place.length, place.blockSize, type, tavo::String::fromUTF16(name.data(), nameLength),
      fields.Attributes, volume.displayName, volume.fileSystem, volume.label, volume.serialNumber, tavo::String()));
}

void addPartition(CMBRPartitionTable* mbr, CGPTPartitionTable* gpt, LayoutEntry& entry, const EntryPlace& place,
                  const VolumeStrings& volume) {
  if (entry.style == PARTITION_STYLE_MBR) {
    if (mbr == nullptr) {
      throwUnexpectedPartitionType();
    }
    const PARTITION_INFORMATION_MBR& fields = entry.fields.Mbr;
    // An unused slot; a slot of type 0 that the host made a partition of has a number.
    if (fields.PartitionType == 0 && entry.fields.PartitionNumber == 0) {
      return;
    }
    tavo::P<CMBRPartition> partition = newMBRPartition(place, fields, volume);
    partition->setEntryNumber(place.entryNumber);
    if (partition->isExtendedPartition()) {
      addContainer(*mbr, partition);
    } else {
      mbr->add(partition.get());
    }
  } else if (entry.style == PARTITION_STYLE_GPT) {
    if (gpt == nullptr) {
      throwUnexpectedPartitionType();
    }
    PARTITION_INFORMATION_GPT& fields = entry.fields.Gpt;
    tavo::P<CGPTPartition> partition = newGPTPartition(place, fields, volume);
    partition->setGPTID(tavo::CUniqueID::fromGUID(fields.PartitionId));
    partition->setEntryNumber(place.entryNumber);
    gpt->add(partition.get());
  } else {
    throwUnexpectedPartitionType();
  }
}

void addFreeLeadingBlocks(CPartitionTable& table, std::uint64_t blockSize) {
  CDiskExtent universe(0, kLeadingBlocks, blockSize, CDiskExtent::EXTENT_PARTITION_TABLE);
  tavo::P<CDiskExtentSetDifference> freeBlocks(new CDiskExtentSetDifference(&universe));
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> claimed = table.getDiskExtents();
  while (claimed->next()) {
    freeBlocks->subtract(claimed->current().get());
  }
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> pieces = freeBlocks->getExtents();
  while (pieces->next()) {
    table.add(pieces->current().get());
  }
}

}  // namespace

CPartitionTableReader_Windows::CPartitionTableReader_Windows(CVolumeDiskExtents* extents)
    : CPartitionTableReader_Windows(
          tavo::keepReference(extents, "CPartitionTableReader_Windows::CPartitionTableReader_Windows")) {}

CPartitionTableReader_Windows::CPartitionTableReader_Windows(const tavo::P<CVolumeDiskExtents>& extents)
    : volumeDiskExtents(extents) {
  if (!volumeDiskExtents) {
    throw tavo::CInvalidArgError("CPartitionTableReader_Windows::CPartitionTableReader_Windows",
                                 "volumeDiskExtents is null; the reader looks every partition up in it");
  }
  init();
}

CPartitionTableReader_Windows::CPartitionTableReader_Windows(const CPartitionTableReader_Windows& other) = default;
CPartitionTableReader_Windows::CPartitionTableReader_Windows(CPartitionTableReader_Windows&& other) noexcept
    : CPartitionTableReader_Windows(static_cast<const CPartitionTableReader_Windows&>(other)) {}
CPartitionTableReader_Windows& CPartitionTableReader_Windows::operator=(
    const CPartitionTableReader_Windows& other) = default;
CPartitionTableReader_Windows& CPartitionTableReader_Windows::operator=(
    CPartitionTableReader_Windows&& other) noexcept {
  return *this = static_cast<const CPartitionTableReader_Windows&>(other);
}
CPartitionTableReader_Windows::~CPartitionTableReader_Windows() = default;

void CPartitionTableReader_Windows::init() {
  gptTable.reset();
  mbrTable.reset();
  defaultTable.reset();
  geometry.reset();
}

void CPartitionTableReader_Windows::readFromDisk(const tavo::String& path) {
  init();
  tavo::CWindowsFileHandle device(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  geometry = CDiskGeometry::readFromHandle(device.getHandle());
  std::uint64_t blockSize =
      nonZeroReportedBlockSize(geometry->getBlockSize(), path, "its layout cannot be placed in blocks");
  DriveLayout layout = queryDriveLayout(device.getHandle(), path);

  // A disk without a table (a raw disk) is no error: it has a geometry and nothing else.
  if (layout.header.PartitionStyle != PARTITION_STYLE_MBR && layout.header.PartitionStyle != PARTITION_STYLE_GPT) {
    return;
  }
  std::uint64_t entryCount = checkedEntryCount(layout, path);
  tavo::String lookupPath = volumeLookupPath(*volumeDiskExtents, device.getHandle(), path);
  tavo::P<CMBRPartitionTable> mbr;
  tavo::P<CGPTPartitionTable> gpt;
  tavo::P<CPartitionTable> table;
  if (layout.header.PartitionStyle == PARTITION_STYLE_GPT) {
    gpt = new CGPTPartitionTable(tavo::CUniqueID::fromGUID(layout.header.Gpt.DiskId));
    table = gpt;
    addGPTAreas(*gpt, std::move(device), *geometry);
  } else {
    mbr = new CMBRPartitionTable(layout.header.Mbr.Signature);
    table = mbr;
    mbr->add(new CDiskExtent(0, 1, blockSize, CDiskExtent::EXTENT_PARTITION_TABLE));
    addEBRSectors(*mbr, layout, entryCount, blockSize);
  }

  // Shared by every entry no volume lies on.
  const VolumeStrings noVolume;
  for (std::uint64_t i = 0; i < entryCount; ++i) {
    LayoutEntry entry = entryAt(layout, i);
    std::uint64_t start = static_cast<std::uint64_t>(entry.fields.StartingOffset.QuadPart) / blockSize;
    std::uint64_t length = static_cast<std::uint64_t>(entry.fields.PartitionLength.QuadPart) / blockSize;
    // A container (an extended partition or an EBR link) holds the volumes of its logical partitions, none of
    // its own.
    tavo::CVolumePointer volume;
    if (!isContainerEntry(entry)) {
      volume = volumeDiskExtents->findVolumePointerFromDiskExtent(lookupPath, start, length, blockSize);
    }
    EntryPlace place{entry.fields.PartitionNumber, start, length, blockSize};
    if (volume.refersToVolume()) {
      addPartition(mbr.get(), gpt.get(), entry, place, volumeStringsOf(volume));
    } else {
      addPartition(mbr.get(), gpt.get(), entry, place, noVolume);
    }
  }
  addFreeLeadingBlocks(*table, blockSize);

  defaultTable = table;
  gptTable = gpt;
  mbrTable = mbr;
}

tavo::P<CDiskGeometry> CPartitionTableReader_Windows::getDiskGeometry() {
  return geometry;
}

tavo::P<CPartitionTable> CPartitionTableReader_Windows::getDefaultTable() {
  return defaultTable;
}

tavo::P<CMBRPartitionTable> CPartitionTableReader_Windows::getMBRTable() {
  return mbrTable;
}

tavo::P<CGPTPartitionTable> CPartitionTableReader_Windows::getGPTTable() {
  return gptTable;
}

}  // namespace quarn
