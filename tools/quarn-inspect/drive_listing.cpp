// The drive listing: geometry from each drive, volume facts from each volume's information, and the host's own
// device path of each.
#include "drive_listing.h"

#include "drive_path.h"

#include <tavo/errors.h>
#include <tavo/file_handle.h>
#include <tavo/log.h>
#include <tavo/volumes.h>

#include <winapi/winapi.h>

namespace quarn_inspect {

using namespace quarn::documents;
namespace {

// The facts a file system's superblock tells; a user who may not read the volume's device leaves them blank.
void readFileSystemFacts(tavo::COnDemandVolumeInfo& info, VolumeFacts& facts) {
  try {
    facts.fileSystem = info.getFileSystemString().toUTF8();
    facts.label = info.getLabel().toUTF8();
    facts.serialNumber = info.getSerialNumber().toUTF8();
  } catch (const tavo::CSysError& error) {
    if (error.getSystemCode() != ERROR_ACCESS_DENIED) {
      throw;
    }
  }
}

// Fills facts field by field, so that a failing getter leaves the fields before it filled; the names and places
// first, which any user may see.
void readVolumeFacts(const tavo::CVolumePointer& volume, VolumeFacts& facts) {
  facts.id = volume.getID().toString().toUTF8();
  tavo::P<tavo::COnDemandVolumeInfo> info = tavo::COnDemandVolumeInfo::fromPointer(volume);
  facts.devicePath = info->getDevicePath().toUTF8();
  facts.device = tavo::getHostDevicePath(volume.getID().toString()).toUTF8();
  tavo::P<tavo::TArray<tavo::CWindowsPath>> mountPoints = info->getMountPoints();
  for (std::size_t i = 0; i < mountPoints->getCount(); ++i) {
    facts.mountPoints.push_back((*mountPoints)[i].getString().toUTF8());
  }
  readFileSystemFacts(*info, facts);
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
    // Desired access 0: the geometry needs no access to the drive, which this user may not read.
    tavo::CWindowsFileHandle drive(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                   0);
    return quarn::CDiskGeometry::readFromHandle(drive.getHandle());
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
    DriveListing drive{shownDrivePath(path), tavo::getHostDevicePath(path).toUTF8(), readGeometry(path), {}};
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
