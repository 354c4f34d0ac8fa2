// What an open disk stream's device tells of itself, for callers that read one disk through one handle.
#pragma once

#include <quarn/export.h>
#include <quarn/extents.h>

#include <tavo/disk_stream.h>

namespace quarn {

// The geometry the stream's device reported when the stream opened it, as CDiskGeometry::readFromDisk gives it
// for the same path, without asking the device again. Error messages name the device by the stream's path.
QUARN_API tavo::P<CDiskGeometry> geometryOfStream(const tavo::CDiskStream& stream);

// "\\.\PhysicalDriveN" of the whole disk the stream's device is, as getPhysicalDrivePath gives it for the
// stream's handle; empty for an image file or a partition.
QUARN_API tavo::String drivePathOfStream(const tavo::CDiskStream& stream);

}  // namespace quarn
