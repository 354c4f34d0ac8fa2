// Boot-sector values from a mounted volume through CVolumeInfoReader, or from the bytes of a volume image.
#include "boot_sector_source.h"

#include "image_probe.h"

#include <quarn/filesystems.h>

#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/volumes.h>

#include <cinttypes>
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

// Neither exFAT nor NTFS names itself in block 0, so it is FAT or no boot sector this tool reads; the header's own
// refusal stays as the detail. A failed read is not about what block 0 holds and passes unchanged.
BootSectorValues fromFATOrNone(const std::string& path, tavo::IInStream& stream) {
  try {
    return fromFAT(stream);
  } catch (const tavo::CSysError&) {
    throw;
  } catch (const tavo::CError& error) {
    throw tavo::CError("no FAT, exFAT or NTFS boot sector in block 0 of " + tavo::String(path), error.toString());
  }
}

// FAT, exFAT or NTFS, recognised from the sector itself.
BootSectorValues fromImage(const std::string& path) {
  tavo::P<tavo::CDiskStream> stream(
      new tavo::CDiskStream(tavo::String(path), tavo::IIOStream::ACCESS_READ, false));
  std::uint64_t volumeBytes = stream->getLength();
  requireSectors(volumeBytes, kSmallestSectorBytes);
  bool exFAT = isExFATBootSector(*stream);
  bool ntfs = !exFAT && isNTFSBootSector(*stream);
  stream->setPosition(0);
  BootSectorValues values = exFAT ? fromExFAT(*stream) : ntfs ? fromNTFS(*stream) : fromFATOrNone(path, *stream);
  requireSectors(volumeBytes, static_cast<std::uint64_t>(values.sectorSize));
  return values;
}

}  // namespace

BootSectorValues readBootSectorValues(const std::string& path) {
  if (isVolumeIdentifier(path) || isMountPoint(path)) {
    return fromVolume(volumeOf(path));
  }
  return fromImage(path);
}

}  // namespace quarn_inspect
