// The volume extent map of the mounted volumes, where a volume that cannot be placed is told by its mount point and
// device rather than by the library's log line.
#pragma once

#include <quarn/volumes.h>

#include <tavo/volumes.h>

#include <ostream>
#include <string>

namespace quarn_inspect {

// The extents of every mounted volume; for each volume that cannot be placed, one warning line after the tool's
// name naming its mount point, its device and the reason.
tavo::P<quarn::CVolumeDiskExtents> mapMountedVolumes(std::ostream& warnings, const char* toolName = "quarn-inspect");

}  // namespace quarn_inspect
