// Physical drive numbers of the host's whole disks, read from sysfs.
#include "linux/drive_names.h"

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

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string sysfsDirectory(dev_t device) {
  return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The kernel's name of the block device ("sda", "loop3"); empty when there is none.
std::string kernelName(const std::string& sysfsPath) {
  char target[4096];
  ssize_t length = ::readlink(sysfsPath.c_str(), target, sizeof(target) - 1);
  if (length <= 0) {
    return std::string();
  }
  std::string link(target, static_cast<std::size_t>(length));
  return link.substr(link.rfind('/') + 1);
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
  std::string name = kernelName(sysfsPath);
  if (name.empty() || exists(sysfsPath + "/partition")) {
    return ERROR_FILE_NOT_FOUND;
  }
  // An unattached loop device is an empty slot, not a disk.
  if (name.compare(0, 4, "loop") == 0 && !exists(sysfsPath + "/loop/backing_file")) {
    return ERROR_FILE_NOT_FOUND;
  }
  // sysfs writes the '/' of nested device names ("cciss/c0d0") as '!'.
  for (char& c : name) {
    if (c == '!') {
      c = '/';
    }
  }
  devicePath = "/dev/" + name;
  return ERROR_SUCCESS;
}

}  // namespace host
}  // namespace quarn_winapi
