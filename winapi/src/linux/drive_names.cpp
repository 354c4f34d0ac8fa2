// Physical drive numbers of the host's whole disks, read from sysfs.
#include "linux/drive_names.h"

#include "linux/block_devices.h"

#include <cctype>
#include <limits>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quarn_winapi {
namespace host {
namespace {

constexpr char kPhysicalDrivePrefix[] = "\\\\.\\physicaldrive";
// The kernel keeps 20 bits of minor number; the packing keeps the same split.
constexpr unsigned kMinorBits = 20;
constexpr std::uint32_t kMinorMask = (1u << kMinorBits) - 1;
// The loop driver's major number.
constexpr unsigned kLoopMajor = 7;

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool parsePhysicalDrivePath(const std::string& path, std::uint32_t& number) {
  std::size_t prefixLength = sizeof(kPhysicalDrivePrefix) - 1;
  if (path.size() <= prefixLength) {
    return false;
  }
  for (std::size_t i = 0; i < prefixLength; ++i) {
    if (std::tolower(static_cast<unsigned char>(path[i])) != kPhysicalDrivePrefix[i]) {
      return false;
    }
  }
  std::uint64_t value = 0;
  for (std::size_t i = prefixLength; i < path.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(path[i]))) {
      return false;
    }
    value = value * 10 + static_cast<unsigned>(path[i] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return false;
    }
  }
  number = static_cast<std::uint32_t>(value);
  return true;
}

std::uint32_t physicalDriveNumber(dev_t device) {
  return static_cast<std::uint32_t>((major(device) << kMinorBits) | (minor(device) & kMinorMask));
}

dev_t deviceOfPhysicalDrive(std::uint32_t number) { return makedev(number >> kMinorBits, number & kMinorMask); }

DWORD wholeDiskPath(dev_t device, std::string& devicePath) {
  std::string sysfsPath = sysfsDirectory(device);
  if (kernelName(device).empty() || exists(sysfsPath + "/partition")) {
    return ERROR_FILE_NOT_FOUND;
  }
  // An unattached loop device is an empty slot, not a disk.
  if (major(device) == kLoopMajor && !exists(sysfsPath + "/loop/backing_file")) {
    return ERROR_FILE_NOT_FOUND;
  }
  return blockDevicePath(device, devicePath);
}

}  // namespace host
}  // namespace quarn_winapi
