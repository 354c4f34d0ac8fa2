// The volume mounted at a mount point, through the volume calls that take its root path.
#include "volume_device.h"

#include <tavo/errors.h>

#include <filesystem>

namespace quarn::documents {

std::string hostDeviceOfVolumeAt(const tavo::String& mountPoint) {
  if (mountPoint.isEmpty()) {
    return std::string();
  }
  try {
    tavo::CVolumeID id = tavo::COnDemandVolumeInfo::fromRoot(rootPathOf(mountPoint.toUTF8()))->getID();
    return tavo::getHostDevicePath(id.toString()).toUTF8();
  } catch (const tavo::CError&) {
    // The mount point shows which volume it is.
    return std::string();
  }
}

tavo::CWindowsPath rootPathOf(const std::string& mountPoint) {
  std::string rootPath = mountPoint;
  if (rootPath.empty() || (rootPath.back() != '/' && rootPath.back() != std::filesystem::path::preferred_separator)) {
    rootPath += static_cast<char>(std::filesystem::path::preferred_separator);
  }
  return tavo::CWindowsPath(tavo::String(rootPath));
}

}  // namespace quarn::documents
