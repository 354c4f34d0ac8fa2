// The drive listing: geometry from each drive, volume facts from each volume's information.
#include "drive_listing.h"

#include <tavo/errors.h>
#include <tavo/log.h>
#include <tavo/volumes.h>

namespace quarn_inspect {
namespace {

// Fills facts field by field, so that a failing getter leaves the fields before it filled.
void readVolumeFacts(const tavo::CVolumePointer& volume, VolumeFacts& facts) {
  facts.id = volume.getID().toString().toUTF8();
  tavo::P<tavo::COnDemandVolumeInfo> info = tavo::COnDemandVolumeInfo::fromPointer(volume);
  facts.devicePath = info->getDevicePath().toUTF8();
  facts.fileSystem = info->getFileSystemString().toUTF8();
  facts.label = info->getLabel().toUTF8();
  facts.serialNumber = info->getSerialNumber().toUTF8();
  tavo::P<tavo::TArray<tavo::CWindowsPath>> mountPoints = info->getMountPoints();
  for (std::size_t i = 0; i < mountPoints->getCount(); ++i) {
    facts.mountPoints.push_back((*mountPoints)[i].getString().toUTF8());
  }
}

VolumeExtentListing listVolumeExtent(const quarn::CVolumeDiskExtent& extent) {
  VolumeExtentListing listing{extent.getStart(), extent.getLength(), extent.getBlockSize(), VolumeFacts()};
  try {
    readVolumeFacts(extent.getVolumePointer(), listing.volume);
  } catch (const tavo::CError& error) {
    tavo::logError(error, tavo::String("the information of volume '") + tavo::String(listing.volume.id) +
                              "' could not be read; it is listed without it");
  }
  return listing;
}

// A drive can go between the mapping of its volumes and this query (a disk detached meanwhile): it is then listed
// without its geometry.
tavo::P<quarn::CDiskGeometry> readGeometry(const tavo::String& path) {
  try {
    return quarn::CDiskGeometry::readFromDisk(path);
  } catch (const tavo::CError& error) {
    tavo::logError(error,
                   tavo::String("the geometry of drive '") + path + "' could not be read; it is listed without it");
    return tavo::P<quarn::CDiskGeometry>();
  }
}

}  // namespace

std::vector<DriveListing> listDrives(const quarn::CVolumeDiskExtents& volumeMap) {
  std::vector<DriveListing> drives;
  for (tavo::P<tavo::ITEnum<tavo::String>> paths = volumeMap.getDiskPathEnum(); paths->next();) {
    tavo::String path = paths->current();
    DriveListing drive{path.toUTF8(), readGeometry(path), {}};
    for (tavo::P<tavo::ITEnum<tavo::P<quarn::CVolumeDiskExtent>>> extents =
             volumeMap.getDiskExtentEnumOnPhysicalDrive(path);
         extents->next();) {
      drive.volumes.push_back(listVolumeExtent(*extents->current()));
    }
    drives.push_back(std::move(drive));
  }
  return drives;
}

}  // namespace quarn_inspect
