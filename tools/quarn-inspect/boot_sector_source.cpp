// Boot-sector values from a mounted volume through CVolumeInfoReader, or from the bytes of a volume image.
#include "boot_sector_source.h"

#include "extended_partition.h"
#include "image_probe.h"
#include "partition_contents.h"

#include <quarn/filesystem_probe.h>
#include <quarn/filesystems.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/tables.h>
#include <quarn/volumes.h>

#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/volumes.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace quarn_inspect {
namespace {

bool isVolumeIdentifier(const std::string& path) {
  return path.rfind("\\\\?\\", 0) == 0;
}

bool isMountPoint(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

tavo::CVolumePointer volumeOf(const std::string& path) {
  if (isVolumeIdentifier(path)) {
    return tavo::CVolumePointer(tavo::CVolumeID(tavo::String(path)));
  }
  // The system takes a mount point as a root path, which ends in its separator.
  std::string rootPath = path;
  if (rootPath.back() != '/' && rootPath.back() != std::filesystem::path::preferred_separator) {
    rootPath += static_cast<char>(std::filesystem::path::preferred_separator);
  }
  tavo::CWindowsPath root{tavo::String(rootPath)};
  try {
    return tavo::CVolumePointer(tavo::COnDemandVolumeInfo::fromRoot(root)->getID());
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

// The volume ID as the field's tools write it, "94D7-FE29"; empty when the sector carries none.
std::string fatSerialText(std::uint32_t serial) {
  if (serial == 0) {
    return std::string();
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                static_cast<unsigned>(serial & 0xFFFF));
  return text;
}

std::string ntfsSerialText(std::uint64_t serial) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIX64, serial);
  return text;
}

BootSectorValues fromFAT(tavo::IInStream& stream) {
  tavo::P<quarn::CFATHeader> header(new quarn::CFATHeader());
  header->load(stream);
  BootSectorValues values = valuesOf(*header, "FAT");
  values.fatType = header->getFATType();
  values.label = header->getVolumeLabel().toUTF8();
  values.serialNumber = fatSerialText(header->getVolumeSerialNumber());
  return values;
}

BootSectorValues fromExFAT(tavo::IInStream& stream) {
  tavo::P<quarn::CExFATHeader> header(new quarn::CExFATHeader());
  header->load(stream);
  return valuesOf(*header, "exFAT");
}

// NTFS numbers its clusters from the volume's first byte.
BootSectorValues fromNTFS(tavo::IInStream& stream) {
  tavo::P<quarn::CNTFSBootSector> sector(new quarn::CNTFSBootSector());
  sector->load(stream);
  BootSectorValues values;
  values.fileSystem = "NTFS";
  values.sectorSize = sector->getSectorSizeBytes();
  values.clusterSize = sector->getClusterSizeBytes();
  values.totalClusters = sector->getTotalClusterCount();
  values.serialNumber = ntfsSerialText(sector->getVolumeSerialNumber());
  values.mftCluster = sector->getMFTClusterNumber();
  values.mftOffset = sector->getMFTOffsetBytes();
  return values;
}

// Neither exFAT nor NTFS names itself in the volume's first sector, so it is FAT or no boot sector this tool reads;
// the header's own refusal stays as the detail. A failed read is not about what the sector holds and passes
// unchanged.
BootSectorValues fromFATOrNone(const tavo::String& where, tavo::IInStream& stream) {
  try {
    return fromFAT(stream);
  } catch (const tavo::CSysError&) {
    throw;
  } catch (const tavo::CError& error) {
    throw tavo::CError("no FAT, exFAT or NTFS boot sector in " + where, error.toString());
  }
}

// FAT, exFAT or NTFS, recognised from the sector itself, of the volume at volumeStart of the stream; where names
// that place for a message.
BootSectorValues fromVolumeAt(tavo::IInStream& stream, std::uint64_t volumeStart, std::uint64_t volumeBytes,
                              const tavo::String& where) {
  requireSectors(volumeBytes, kSmallestSectorBytes);
  bool exFAT = isExFATBootSector(stream, volumeStart);
  bool ntfs = !exFAT && isNTFSBootSector(stream, volumeStart);
  stream.setPosition(volumeStart);
  BootSectorValues values = exFAT ? fromExFAT(stream) : ntfs ? fromNTFS(stream) : fromFATOrNone(where, stream);
  requireSectors(volumeBytes, static_cast<std::uint64_t>(values.sectorSize));
  return values;
}

tavo::P<tavo::CDiskStream> openDisk(const std::string& path) {
  return tavo::P<tavo::CDiskStream>(new tavo::CDiskStream(tavo::String(path), tavo::IIOStream::ACCESS_READ, false));
}

BootSectorValues fromImage(const std::string& path) {
  tavo::P<tavo::CDiskStream> stream = openDisk(path);
  return fromVolumeAt(*stream, 0, stream->getLength(), "block 0 of " + tavo::String(path));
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

// A partition the probe names as another file system is refused by that name, not by the FAT header's complaint.
void requireBootSectorFormat(tavo::IInStream& stream, const quarn::CPartition& partition, std::uint64_t startBytes,
                             std::uint64_t lengthBytes) {
  tavo::P<quarn::CFileSystemProbe> probe(new quarn::CFileSystemProbe());
  probe->probe(stream, startBytes, lengthBytes, static_cast<int>(partition.getBlockSize()));
  switch (probe->getFileSystem()) {
    case quarn::CFileSystemProbe::FILE_SYSTEM_UNKNOWN:
    case quarn::CFileSystemProbe::FILE_SYSTEM_FAT12:
    case quarn::CFileSystemProbe::FILE_SYSTEM_FAT16:
    case quarn::CFileSystemProbe::FILE_SYSTEM_FAT32:
    case quarn::CFileSystemProbe::FILE_SYSTEM_EXFAT:
    case quarn::CFileSystemProbe::FILE_SYSTEM_NTFS:
      return;
    default:
      throw tavo::CError("partition " + tavo::String::fromUInt64(partition.getEntryNumber()) + " holds " +
                         probe->getFileSystemName() + ", which has no FAT, exFAT or NTFS boot sector");
  }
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
  requireBootSectorFormat(*stream, *partition, startBytes, lengthBytes);
  return fromVolumeAt(*stream, startBytes, lengthBytes,
                      "partition " + tavo::String::fromUInt64(entryNumber) + " of " + tavo::String(path));
}

}  // namespace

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

}  // namespace quarn_inspect
