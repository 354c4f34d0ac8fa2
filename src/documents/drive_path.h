// The physical drive path under which the system knows a disk: the key of the volume extent map.
#pragma once

#include <tavo/disk_stream.h>
#include <tavo/string.h>

#include <string>

namespace quarn::documents {

// "\\.\PhysicalDriveN" of the whole disk the stream reads, in the library's spelling, asked on the stream's own
// handle; the stream's path when it reads no whole disk, such as an image file, which then carries no mounted
// volume.
tavo::String drivePathOf(const tavo::CDiskStream& stream);

// A drive path in the one spelling the tool prints, "\\.\PhysicalDriveN", whatever its case (the volume extent
// map keeps its keys in lower case); any other path as given.
std::string shownDrivePath(const tavo::String& path);

}  // namespace quarn::documents
