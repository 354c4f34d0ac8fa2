// "\\.\PhysicalDriveN", the name under which the system knows a whole disk, spelled in one place.
#pragma once

#include <tavo/string.h>

#include <cstdint>

namespace quarn {

// "\\.\PhysicalDrive" followed by driveNumber in decimal.
tavo::String physicalDrivePathOf(std::uint64_t driveNumber);

}  // namespace quarn
