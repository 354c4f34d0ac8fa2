// The drive path of a disk, as the library names the whole disk a path opens, and the one spelling it is shown in.
#include "drive_path.h"

#include <quarn/stream_geometry.h>

namespace quarn::documents {
namespace {

constexpr char kDrivePathPrefix[] = "\\\\.\\PhysicalDrive";
constexpr std::size_t kDrivePathPrefixBytes = sizeof kDrivePathPrefix - 1;

bool isDrivePath(const tavo::String& path) {
  return path.lower().toUTF8().rfind("\\\\.\\physicaldrive", 0) == 0;
}

}  // namespace

tavo::String drivePathOf(const tavo::CDiskStream& stream) {
  tavo::String drivePath = quarn::drivePathOfStream(stream);
  return drivePath.isEmpty() ? stream.getPath() : drivePath;
}

std::string shownDrivePath(const tavo::String& path) {
  std::string text = path.toUTF8();
  return isDrivePath(path) ? kDrivePathPrefix + text.substr(kDrivePathPrefixBytes) : text;
}

}  // namespace quarn::documents
