// Bounds on what the volume calls of the system may make tavo allocate or walk.
#pragma once

#include <cstddef>

namespace tavo {
namespace detail {

// A volume name ("\\?\Volume{GUID}\" is 49 units) and the name of a file system or a label (at most MAX_PATH + 1
// units, as the system documents them) fit with room to spare.
constexpr std::size_t kVolumeNameUnits = 1024;
constexpr std::size_t kVolumeFactUnits = 261;
// A host device path ("/dev/loop1"): a path within the host's PATH_MAX of 4096 bytes.
constexpr std::size_t kHostDevicePathUnits = 4096;
// The first buffer offered for a list that grows on demand; most volumes have one or two mount points.
constexpr std::size_t kFirstListUnits = 1024;
// The longest mount point list accepted: 32 full-length (32767-unit) paths. A longer demand is refused, not met.
constexpr std::size_t kMaxMountPointListUnits = 32 * 32768;
// The longest drive root list accepted: 26 letters of 4 units each, and room for roots of other forms.
constexpr std::size_t kMaxDriveRootListUnits = 65536;
// A list may grow between the call that measures it and the call that fills it; after this many tries the
// system is taken to be unable to give a steady answer.
constexpr int kMaxListAttempts = 8;
// More mounted volumes than this are taken for an enumeration that does not end.
constexpr std::size_t kMaxMountedVolumes = 65536;

}  // namespace detail
}  // namespace tavo
