// The physical drive path under which the system knows a disk: the key of the volume extent map.
#pragma once

#include <tavo/string.h>

#include <string>

namespace quarn_inspect {

// "\\.\PhysicalDriveN" of the whole disk that path opens, in the library's spelling; path itself when it opens no
// whole disk, such as an image file, which then carries no mounted volume.
tavo::String drivePathOf(const tavo::String& path);

// A drive path in the one spelling the tool prints, "\\.\PhysicalDriveN", whatever its case (the volume extent
// map keeps its keys in lower case); any other path as given.
std::string shownDrivePath(const tavo::String& path);

}  // namespace quarn_inspect
