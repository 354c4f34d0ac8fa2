// Boot-sector values from a mounted volume through CVolumeInfoReader, or from the bytes of a volume image.
#include "boot_sector_source.h"

#include "image_probe.h"

#include <quarn/filesystems.h>

#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/volumes.h>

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

// FAT or exFAT, recognised from the sector itself.
BootSectorValues fromImage(const std::string& path) {
  tavo::P<tavo::CDiskStream> stream(
      new tavo::CDiskStream(tavo::String(path), tavo::IIOStream::ACCESS_READ, false));
  std::uint64_t volumeBytes = stream->getLength();
  requireSectors(volumeBytes, kSmallestSectorBytes);
  bool exFAT = isExFATBootSector(*stream);
  stream->setPosition(0);
  tavo::P<quarn::IFileSystemHeader> header;
  if (exFAT) {
    header = new quarn::CExFATHeader();
  } else {
    header = new quarn::CFATHeader();
  }
  header->load(*stream);
  requireSectors(volumeBytes, static_cast<std::uint64_t>(header->getSectorSizeBytes()));
  BootSectorValues values;
  values.fileSystem = exFAT ? "exFAT" : "FAT";
  values.sectorSize = header->getSectorSizeBytes();
  values.clusterSize = header->getClusterSizeBytes();
  values.totalClusters = header->getTotalClusterCount();
  values.firstClusterOffset = header->getFirstClusterOffsetBytes();
  values.firstClusterNumber = header->getFirstClusterNumber();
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
