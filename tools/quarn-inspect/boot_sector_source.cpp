// Boot-sector values from a mounted volume through CVolumeInfoReader, or from the bytes of a volume image.
#include "boot_sector_source.h"

#include "image_probe.h"
#include "path_text.h"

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
    return tavo::CVolumePointer(tavo::CVolumeID(toTavoString(path)));
  }
  // The system takes a mount point as a root path, which ends in its separator.
  std::string rootPath = path;
  if (rootPath.back() != '/' && rootPath.back() != std::filesystem::path::preferred_separator) {
    rootPath += static_cast<char>(std::filesystem::path::preferred_separator);
  }
  tavo::CWindowsPath root(toTavoString(rootPath));
  try {
    return tavo::CVolumePointer(tavo::COnDemandVolumeInfo::fromRoot(root)->getID());
  } catch (const tavo::CError& error) {
    throw tavo::CError(toTavoString(path) + " is not the mount point of a volume: " + error.toString());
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

// FAT or exFAT, recognised from the sector itself.
BootSectorValues fromImage(const std::string& path) {
  tavo::P<tavo::CDiskStream> stream(
      new tavo::CDiskStream(toTavoString(path), tavo::IIOStream::ACCESS_READ, false));
  bool exFAT = isExFATBootSector(*stream);
  stream->setPosition(0);
  tavo::P<quarn::IFileSystemHeader> header;
  if (exFAT) {
    header = new quarn::CExFATHeader();
  } else {
    header = new quarn::CFATHeader();
  }
  header->load(*stream);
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
