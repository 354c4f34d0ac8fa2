// The advice for a refused block device, from the device node's owner, group and mode.
#include "device_access_hint.h"

#include <tavo/volumes.h>

#include <winapi/winapi.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quarn_inspect {
namespace {

// The host device a path opens: a system path ("\\.\PhysicalDriveN") stands for the host's node.
std::string hostDevicePathOf(const std::string& path) {
  try {
    std::string devicePath = tavo::getHostDevicePath(tavo::String(path)).toUTF8();
    return devicePath.empty() ? path : devicePath;
  } catch (const tavo::CError&) {
    return path;
  }
}

std::string groupName(gid_t group) {
  std::vector<char> buffer(4096);
  struct group entry;
  struct group* found = nullptr;
  if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::to_string(group);
  }
  return entry.gr_name;
}

bool isAccessRefusal(const tavo::CError& error) {
  const tavo::CSysError* systemError = dynamic_cast<const tavo::CSysError*>(&error);
  return systemError != nullptr && systemError->getSystemCode() == ERROR_ACCESS_DENIED;
}

}  // namespace

std::string deviceAccessHint(const tavo::CError& error, const std::string& path) {
  if (!isAccessRefusal(error) || ::geteuid() == 0) {
    return std::string();
  }
  std::string devicePath = hostDevicePathOf(path);
  struct stat info;
  // A device that every user may read was refused for another reason than its permissions.
  if (::stat(devicePath.c_str(), &info) != 0 || !S_ISBLK(info.st_mode) || (info.st_mode & S_IROTH) != 0) {
    return std::string();
  }
  if ((info.st_mode & S_IRGRP) == 0 || info.st_gid == 0) {
    return devicePath + " may be read by root only: run quarn-inspect as root (sudo)";
  }
  std::string group = groupName(info.st_gid);
  return devicePath + " may be read by root and the group " + group + " only: run quarn-inspect as root (sudo), " +
         "or join the group " + group + " (usermod -aG " + group + " USER, then log in again)";
}

}  // namespace quarn_inspect
