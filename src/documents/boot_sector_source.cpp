// Boot-sector values from a mounted volume through CVolumeInfoReader, or from the bytes of a volume image.
#include "boot_sector_source.h"

#include "extended_partition.h"
#include "partition_contents.h"
#include "volume_device.h"

#include <quarn/filesystem_probe.h>
#include <quarn/filesystems.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/tables.h>
#include <quarn/volumes.h>

#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/volumes.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

namespace quarn::documents {
namespace {

constexpr const char kFAT[] = "FAT";
constexpr const char kExFAT[] = "exFAT";
constexpr const char kNTFS[] = "NTFS";

bool isVolumeIdentifier(const std::string& path) {
  return path.rfind("\\\\?\\", 0) == 0;
}

bool isMountPoint(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::u8path(path), error);
}

tavo::CVolumePointer volumeOf(const std::string& path) {
  if (isVolumeIdentifier(path)) {
    return tavo::CVolumePointer(tavo::CVolumeID(tavo::String(path)));
  }
  try {
    return tavo::CVolumePointer(tavo::COnDemandVolumeInfo::fromRoot(rootPathOf(path))->getID());
  } catch (const tavo::CError& error) {
    throw tavo::CError(tavo::String(path) + " is not the mount point of a volume: " + error.toString());
  }
}

BootSectorValues fromVolume(const tavo::CVolumePointer& volume) {
  tavo::P<quarn::CVolumeInfoReader> reader(new quarn::CVolumeInfoReader(volume));
  BootSectorValues values;
  values.fileSystem = tavo::COnDemandVolumeInfo::fromPointer(volume)->getFileSystemString().toUTF8();
  values.sectorSize = reader->getSectorSizeBytes();
  values.clusterSize = reader->getClusterSizeBytes();
  values.totalClusters = reader->getTotalClusterCount();
  values.firstClusterOffset = reader->getFirstClusterOffsetBytes();
  values.firstClusterNumber = reader->getFirstClusterNumber();
  values.mounted = true;
  return values;
}

// The smallest sector a boot sector describes; a shorter volume holds no boot sector, only a prefix of one.
constexpr std::uint64_t kSmallestSectorBytes = 512;

void requireSectors(std::uint64_t volumeBytes, std::uint64_t sectorBytes) {
  if (volumeBytes < sectorBytes) {
    throw tavo::CError("the volume is smaller than one sector of " + tavo::String::fromUInt64(sectorBytes) +
                       " bytes");
  }
}

BootSectorValues valuesOf(const quarn::IFileSystemHeader& header, const char* fileSystem) {
  BootSectorValues values;
  values.fileSystem = fileSystem;
  values.sectorSize = header.getSectorSizeBytes();
  values.clusterSize = header.getClusterSizeBytes();
  values.totalClusters = header.getTotalClusterCount();
  values.firstClusterOffset = header.getFirstClusterOffsetBytes();
  values.firstClusterNumber = header.getFirstClusterNumber();
  return values;
}

// serial: the volume ID as the probe gives it.
BootSectorValues fromFAT(tavo::IInStream& stream, const tavo::String& serial) {
  tavo::P<quarn::CFATHeader> header(new quarn::CFATHeader());
  header->load(stream);
  BootSectorValues values = valuesOf(*header, kFAT);
  values.fatType = header->getFATType();
  values.label = header->getVolumeLabel().toUTF8();
  values.serialNumber = serial.toUTF8();
  return values;
}

// exFAT keeps its label in the root directory, which the probe reads; label and serial: as the probe gives them,
// so that they are the ones the disk's table shows.
BootSectorValues fromExFAT(tavo::IInStream& stream, const tavo::String& label, const tavo::String& serial) {
  tavo::P<quarn::CExFATHeader> header(new quarn::CExFATHeader());
  header->load(stream);
  BootSectorValues values = valuesOf(*header, kExFAT);
  values.label = label.toUTF8();
  values.serialNumber = serial.toUTF8();
  return values;
}

// NTFS numbers its clusters from the volume's first byte. label and serial: as the probe gives them (the label
// from the $Volume record), so that they are the ones the disk's table shows.
BootSectorValues fromNTFS(tavo::IInStream& stream, const tavo::String& label, const tavo::String& serial) {
  tavo::P<quarn::CNTFSBootSector> sector(new quarn::CNTFSBootSector());
  sector->load(stream);
  BootSectorValues values;
  values.fileSystem = kNTFS;
  values.label = label.toUTF8();
  values.sectorSize = sector->getSectorSizeBytes();
  values.clusterSize = sector->getClusterSizeBytes();
  values.totalClusters = sector->getTotalClusterCount();
  values.serialNumber = serial.toUTF8();
  values.mftCluster = sector->getMFTClusterNumber();
  values.mftOffset = sector->getMFTOffsetBytes();
  return values;
}

// What the probe knows no name for is no FAT, exFAT or NTFS volume. FAT is the one of the three that does not name
// itself in the sector, so the FAT header's refusal is the detail; a sector the header takes lacks what a FAT
// formatter writes besides.
tavo::CError noBootSector(const tavo::String& where, tavo::IInStream& stream, std::uint64_t volumeStart) {
  tavo::String detail("the sector lacks the boot signature, or the jump and parameter block a FAT formatter writes");
  stream.setPosition(volumeStart);
  try {
    tavo::P<quarn::CFATHeader> header(new quarn::CFATHeader());
    header->load(stream);
  } catch (const tavo::CSysError&) {
    throw;
  } catch (const tavo::CError& error) {
    detail = error.toString();
  }
  return tavo::CError("no FAT, exFAT or NTFS boot sector in " + where, detail);
}

// Where a volume lies for the messages about it: name for what it holds ("partition 7 holds ext4"), where for
// the place ("block 0 of disk.img").
struct VolumePlace {
  std::uint64_t start;
  std::uint64_t bytes;
  int blockSize;
  tavo::String name;
  tavo::String where;
};

// The FAT, exFAT or NTFS boot sector of the volume at place, as the library's file system probe names it.
BootSectorValues fromVolumeAt(tavo::IInStream& stream, const VolumePlace& place) {
  requireSectors(place.bytes, kSmallestSectorBytes);
  tavo::P<quarn::CFileSystemProbe> probe(new quarn::CFileSystemProbe());
  probe->probe(stream, place.start, place.bytes, place.blockSize);
  const char* family = bootSectorFamily(probe->getFileSystem());
  if (family == nullptr) {
    if (probe->getFileSystem() == quarn::CFileSystemProbe::FILE_SYSTEM_UNKNOWN) {
      throw noBootSector(place.where, stream, place.start);
    }
    throw tavo::CError(place.name + " holds " + probe->getFileSystemName() +
                       ", which has no FAT, exFAT or NTFS boot sector");
  }
  stream.setPosition(place.start);
  BootSectorValues values = family == kExFAT  ? fromExFAT(stream, probe->getLabel(), probe->getUUID())
                            : family == kNTFS ? fromNTFS(stream, probe->getLabel(), probe->getUUID())
                                              : fromFAT(stream, probe->getUUID());
  requireSectors(place.bytes, static_cast<std::uint64_t>(values.sectorSize));
  values.probedLabel = probe->getLabel().toUTF8();
  values.probedUUID = probe->getUUID().toUTF8();
  return values;
}

tavo::P<tavo::CDiskStream> openDisk(const std::string& path) {
  return tavo::P<tavo::CDiskStream>(new tavo::CDiskStream(tavo::String(path), tavo::IIOStream::ACCESS_READ, false));
}

// A volume image or device is read at the smallest sector, which every boot sector's own sectors are a multiple of.
BootSectorValues fromImage(const std::string& path) {
  tavo::P<tavo::CDiskStream> stream = openDisk(path);
  VolumePlace place{0, stream->getLength(), static_cast<int>(kSmallestSectorBytes), tavo::String(path),
                    "block 0 of " + tavo::String(path)};
  return fromVolumeAt(*stream, place);
}

// The partition of the default table with that entry number, as the system's layout of the disk lists it, so
// that logical partitions count as the table prints them.
tavo::P<quarn::CPartition> partitionNumbered(const std::string& path, unsigned entryNumber) {
  tavo::P<quarn::CVolumeDiskExtents> noVolumes(new quarn::CVolumeDiskExtents());
  tavo::P<quarn::IPartitionTableReader> reader = quarn::IPartitionTableReader::newPartitionTableReader(noVolumes.get());
  reader->readFromDisk(tavo::String(path));
  tavo::P<quarn::CPartitionTable> table = reader->getDefaultTable();
  if (!table) {
    throw tavo::CError("the disk has no partition table, so no partition " + tavo::String::fromUInt64(entryNumber));
  }
  for (tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table->getDiskExtents(); extents->next();) {
    tavo::P<quarn::CPartition> partition = extents->current().cast<quarn::CPartition>();
    if (partition && partition->getEntryNumber() == entryNumber) {
      return partition;
    }
  }
  throw tavo::CError("the disk's partition table has no partition " + tavo::String::fromUInt64(entryNumber));
}

BootSectorValues fromPartition(const std::string& path, unsigned entryNumber) {
  tavo::P<quarn::CPartition> partition = partitionNumbered(path, entryNumber);
  if (isExtendedPartition(*partition)) {
    throw tavo::CError("partition " + tavo::String::fromUInt64(entryNumber) +
                       " is an extended partition: it holds logical partitions, not a volume");
  }
  std::uint64_t startBytes = 0;
  std::uint64_t lengthBytes = 0;
  if (!partitionBytes(*partition, startBytes, lengthBytes)) {
    throw tavo::CError("partition " + tavo::String::fromUInt64(entryNumber) +
                       " starts beyond the bytes a 64-bit offset reaches");
  }
  tavo::P<tavo::CDiskStream> stream = openDisk(path);
  tavo::String name = "partition " + tavo::String::fromUInt64(entryNumber);
  VolumePlace place{startBytes, lengthBytes, static_cast<int>(partition->getBlockSize()), name,
                    name + " of " + tavo::String(path)};
  return fromVolumeAt(*stream, place);
}

}  // namespace

const char* bootSectorFamily(quarn::CFileSystemProbe::FileSystem fileSystem) {
  switch (fileSystem) {
    case quarn::CFileSystemProbe::FILE_SYSTEM_FAT12:
    case quarn::CFileSystemProbe::FILE_SYSTEM_FAT16:
    case quarn::CFileSystemProbe::FILE_SYSTEM_FAT32:
      return kFAT;
    case quarn::CFileSystemProbe::FILE_SYSTEM_EXFAT:
      return kExFAT;
    case quarn::CFileSystemProbe::FILE_SYSTEM_NTFS:
      return kNTFS;
    default:
      return nullptr;
  }
}

WholeDiskVolume wholeDiskVolume(tavo::IInStream& disk, const quarn::CDiskGeometry& geometry) {
  std::uint64_t blockSize = geometry.getBlockSize();
  std::uint64_t maxBlocks = std::numeric_limits<std::uint64_t>::max() / blockSize;
  std::uint64_t bytes = geometry.getLength() > maxBlocks ? std::numeric_limits<std::uint64_t>::max()
                                                         : geometry.getLength() * blockSize;
  tavo::P<quarn::CFileSystemProbe> probe(new quarn::CFileSystemProbe());
  probe->probe(disk, 0, bytes, static_cast<int>(blockSize));
  WholeDiskVolume volume;
  if (probe->getFileSystem() != quarn::CFileSystemProbe::FILE_SYSTEM_UNKNOWN) {
    volume.fileSystem = probe->getFileSystemName().toUTF8();
  }
  volume.bootSectorFamily = bootSectorFamily(probe->getFileSystem());
  return volume;
}

BootSectorValues readBootSectorValues(const std::string& path, unsigned partition) {
  bool mounted = isVolumeIdentifier(path) || isMountPoint(path);
  if (partition != 0) {
    if (mounted) {
      throw tavo::CError("--partition reads a disk image or device; " + tavo::String(path) + " is a volume");
    }
    return fromPartition(path, partition);
  }
  return mounted ? fromVolume(volumeOf(path)) : fromImage(path);
}

}  // namespace quarn::documents
