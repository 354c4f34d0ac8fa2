// LoopDevice: losetup --find --show to attach, losetup --detach to let go.
#include "support/loop_device.h"

#include "support/tool_image.h"

#include <cstdio>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quarn_test {

// Both constructors turn their arguments into losetup options and leave the rest to attach, which
// sets either path or skipReason. A non-empty path is the whole attached state: isAttached tests
// it and the destructor detaches by it. The Windows-style names are worked out from the device
// node at each call.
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
  // Cuts the line end off the printed device name; without a newline, find gives npos and the
  // whole output is kept.
  std::string device = attached.output.substr(0, attached.output.find('\n'));
  // Failure is recorded instead of thrown, so that a test can skip with the reason.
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

namespace {

// winapi's number of a device: major * 1048576 + minor; 0 when the node is not there.
std::uint64_t deviceNumberOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return 0;
  }
  return (std::uint64_t{major(info.st_rdev)} << 20) | minor(info.st_rdev);
}

}  // namespace

std::string LoopDevice::getPhysicalDrivePath() const {
  std::uint64_t number = deviceNumberOf(path);
  // 0 means the node could not be examined, and gives an empty path.
  return number == 0 ? std::string() : "\\\\.\\PhysicalDrive" + std::to_string(number);
}

std::string LoopDevice::getVolumeName() const {
  char name[64];
  // Pads to eight hex digits: /dev/loop3, device 7:3, is 7340035 and gives 00700003. The name then
  // takes 49 characters, which fits the buffer.
  std::snprintf(name, sizeof name, "\\\\?\\Volume{%08llX-0000-0000-0000-000000000000}\\",
                static_cast<unsigned long long>(deviceNumberOf(path)));
  return name;
}

}  // namespace quarn_test
