// The mounted volumes' extents, with one line for each volume that cannot be placed.
#include "volume_map.h"

#include "terminal_text.h"

#include <tavo/errors.h>
#include <tavo/volumes.h>

#include <string>

namespace quarn_inspect {
namespace {

// Where the volume shows: its first mount point, else its volume name.
std::string placeOf(tavo::COnDemandVolumeInfo& volume) {
  try {
    tavo::P<tavo::TArray<tavo::CWindowsPath>> mountPoints = volume.getMountPoints();
    if (mountPoints->getCount() != 0) {
      return (*mountPoints)[0].getString().toUTF8();
    }
  } catch (const tavo::CError&) {
    // The volume name says which volume it is.
  }
  return volume.getID().toString().toUTF8();
}

// The host's device path, else the device path the system opens the volume by.
std::string deviceOf(const tavo::COnDemandVolumeInfo& volume) {
  try {
    std::string hostDevice = tavo::getHostDevicePath(volume.getID().toString()).toUTF8();
    if (!hostDevice.empty()) {
      return hostDevice;
    }
  } catch (const tavo::CError&) {
    // The system's device path names it as well.
  }
  return volume.getDevicePath().toUTF8();
}

void warnUnplaced(std::ostream& warnings, const char* toolName, tavo::COnDemandVolumeInfo& volume,
                  const tavo::CError& error) {
  warnings << toolName << ": warning: the volume at " << escapedForTerminal(placeOf(volume)) << " ("
           << escapedForTerminal(deviceOf(volume)) << ") is not listed: "
           << escapedForTerminal(error.getMessage().toUTF8()) << std::endl;
}

}  // namespace

tavo::P<quarn::CVolumeDiskExtents> mapMountedVolumes(std::ostream& warnings, const char* toolName) {
  tavo::P<quarn::CVolumeDiskExtents> volumeMap(new quarn::CVolumeDiskExtents());
  volumeMap->addFromMountedVolumes(
      [&warnings, toolName](tavo::COnDemandVolumeInfo& volume, const tavo::CError& error) {
        warnUnplaced(warnings, toolName, volume, error);
      });
  return volumeMap;
}

}  // namespace quarn_inspect
