// A mounted volume's device, found by its mount point.
#pragma once

#include <tavo/string.h>
#include <tavo/volumes.h>

#include <string>

namespace quarn::documents {

// The host's own device path of the volume mounted at mountPoint ("/dev/loop1"); empty when the system has none or
// no volume is mounted there.
std::string hostDeviceOfVolumeAt(const tavo::String& mountPoint);

// A mount point as the volume calls take a root path: ending in a separator, which the host's own form of a mount
// point ("/mnt/data") leaves out.
tavo::CWindowsPath rootPathOf(const std::string& mountPoint);

}  // namespace quarn::documents
