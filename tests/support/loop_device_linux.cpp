// LoopDevice: losetup --find --show to attach, losetup --detach to let go.
#include "support/loop_device.h"

#include "support/tool_image.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quarn_test {

LoopDevice::LoopDevice(const std::string& imagePath, unsigned sectorSize, bool scanPartitions) {
  std::string options = sectorSize == 0 ? std::string() : " --sector-size " + std::to_string(sectorSize);
  if (scanPartitions) {
    options += " --partscan";
  }
  attach(imagePath, options);
}

LoopDevice::LoopDevice(const std::string& imagePath, const LoopWindow& window, unsigned sectorSize) {
  std::string options = " --offset " + std::to_string(window.offsetBytes);
  if (window.sizeLimitBytes != 0) {
    options += " --sizelimit " + std::to_string(window.sizeLimitBytes);
  }
  if (sectorSize != 0) {
    options += " --sector-size " + std::to_string(sectorSize);
  }
  attach(imagePath, options);
}

void LoopDevice::attach(const std::string& imagePath, const std::string& options) {
  if (!hasTool("losetup")) {
    skipReason = "losetup is not installed";
    return;
  }
  CommandResult attached = runCommandResult("losetup --find --show" + options + " '" + imagePath + "'");
  std::string device = attached.output.substr(0, attached.output.find('\n'));
  if (attached.exitCode != 0 || device.empty()) {
    skipReason = "loop devices are not available here: " + attached.errors;
    return;
  }
  path = device;
}

LoopDevice::~LoopDevice() {
  if (isAttached()) {
    runCommandResult("losetup --detach '" + path + "'");
  }
}

bool LoopDevice::isAttached() const { return !path.empty(); }

const std::string& LoopDevice::getPath() const { return path; }

const std::string& LoopDevice::getSkipReason() const { return skipReason; }

std::string LoopDevice::getPhysicalDrivePath() const {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::string();
  }
  std::uint64_t number = (std::uint64_t{major(info.st_rdev)} << 20) | minor(info.st_rdev);
  return "\\\\.\\PhysicalDrive" + std::to_string(number);
}

}  // namespace quarn_test
