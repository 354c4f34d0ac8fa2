// The geometry of a disk stream's device, for the calls by path that read the disk through that stream.
#pragma once

#include <quarn/extents.h>

#include <tavo/disk_stream.h>

namespace quarn {

// The geometry the stream's device reported when the stream opened it: the answer the device's handle gives,
// asked once. Error messages name the device by the stream's path.
tavo::P<CDiskGeometry> geometryOfStream(const tavo::CDiskStream& stream);

}  // namespace quarn
