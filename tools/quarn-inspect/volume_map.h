// The volume extent map of the mounted volumes, where a volume that cannot be placed is told by its mount point and
// device rather than by the library's log line.
#pragma once

#include <quarn/volumes.h>

#include <tavo/string.h>
#include <tavo/volumes.h>

#include <ostream>
#include <string>

namespace quarn_inspect {

// The extents of every mounted volume; for each volume that cannot be placed, one warning line after the tool's
// name naming its mount point, its device and the reason.
tavo::P<quarn::CVolumeDiskExtents> mapMountedVolumes(std::ostream& warnings, const char* toolName = "quarn-inspect");

// The host's own device path of the volume mounted at mountPoint ("/dev/loop1"); empty when the system has none or
// no volume is mounted there.
std::string hostDeviceOfVolumeAt(const tavo::String& mountPoint);

// A mount point as the volume calls take a root path: ending in a separator, which the host's own form of a mount
// point ("/mnt/data") leaves out.
tavo::CWindowsPath rootPathOf(const std::string& mountPoint);

}  // namespace quarn_inspect
