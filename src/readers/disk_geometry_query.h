// The geometry of a disk already open, for the calls by path that read it through the same handle.
#pragma once

#include <quarn/extents.h>

#include <tavo/string.h>

namespace quarn {

// Asks the open device handle for its geometry; error messages name the device by path.
tavo::P<CDiskGeometry> queryDiskGeometry(void* handle, const tavo::String& path);

}  // namespace quarn
