// The target through the library's device queries, and the mounted volumes placed on its drive.
#include "target_disk.h"

#include "drive_path.h"
#include "path_kind.h"

#include <quarn/stream_geometry.h>
#include <quarn/volumes.h>

#include <tavo/errors.h>
#include <tavo/volumes.h>

namespace quarn::layout_input {
namespace {

// Where the volume shows: its first mount point, else its volume name.
std::string placeOf(const tavo::CVolumePointer& volume) {
  tavo::P<tavo::COnDemandVolumeInfo> info = tavo::COnDemandVolumeInfo::fromPointer(volume);
  try {
    tavo::P<tavo::TArray<tavo::CWindowsPath>> mountPoints = info->getMountPoints();
    if (mountPoints->getCount() != 0) {
      return (*mountPoints)[0].getString().toUTF8();
    }
  } catch (const tavo::CError&) {
    // The volume name says which volume it is.
  }
  return info->getID().toString().toUTF8();
}

}  // namespace

TargetDisk openTarget(const std::string& path, std::uint64_t imageBlockSize, bool writable) {
  int access = writable ? tavo::IIOStream::ACCESS_READ_WRITE : tavo::IIOStream::ACCESS_READ;
  tavo::P<tavo::CDiskStream> stream(new tavo::CDiskStream(tavo::String(path), access, false));
  bool device = quarn::documents::isDevicePath(path);
  tavo::P<quarn::CDiskGeometry> geometry =
      device || imageBlockSize == 0 ? quarn::geometryOfStream(*stream)
                                    : tavo::P<quarn::CDiskGeometry>(new quarn::CDiskGeometry(
                                          stream->getLength() / imageBlockSize, imageBlockSize));
  if (geometry->getLength() == 0) {
    throw tavo::CError(path + " holds no whole block");
  }
  return TargetDisk{stream, geometry, device};
}

std::string mountPointOnTarget(const TargetDisk& target, const quarn::CVolumeDiskExtents& volumeMap) {
  tavo::String drive = quarn::documents::drivePathOf(*target.stream).lower();
  tavo::P<tavo::ITEnum<tavo::P<quarn::CVolumeDiskExtent>>> extents = volumeMap.getDiskExtentEnumOnPhysicalDrive(drive);
  if (!extents->next()) {
    return std::string();
  }
  return placeOf(extents->current()->getVolumePointer());
}

}  // namespace quarn::layout_input
