// Block devices as sysfs and the loop driver describe them.
#include "linux/block_devices.h"

#include "linux/unique_fd.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quarn_winapi {
namespace host {
namespace {

// sysfs files hold a line of text; nothing of interest is longer, but for a path.
constexpr std::size_t kSysfsLineBytes = 256;
// A loop device's backing file: a path, which the kernel writes within a page.
constexpr std::size_t kSysfsPathBytes = 4096;
// The loop driver's major number.
constexpr unsigned kLoopMajor = 7;
// Where sysfs links each block device's number to its directory.
constexpr char kSysfsBlockDirectory[] = "/sys/dev/block";

std::string readSysfsLine(const std::string& path, std::size_t maxBytes = kSysfsLineBytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.isOpen()) {
    return std::string();
  }
  std::string text(maxBytes, '\0');
  ssize_t got = ::read(fd.get(), &text[0], maxBytes);
  if (got <= 0) {
    return std::string();
  }
  text.resize(static_cast<std::size_t>(got));
  return text.substr(0, text.find('\n'));
}

// The link sysfsDirectory is, relative to its own directory ("../../devices/virtual/block/loop3"); empty when the
// kernel has no block device of that number.
std::string sysfsLink(dev_t device) {
  char target[4096];
  ssize_t length = ::readlink(sysfsDirectory(device).c_str(), target, sizeof(target) - 1);
  return length <= 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// "MAJOR:MINOR" as in sysfs "dev" files.
bool parseDeviceNumber(const std::string& text, dev_t& device) {
  unsigned majorNumber = 0;
  unsigned minorNumber = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%u:%u%c", &majorNumber, &minorNumber, &end) != 2) {
    return false;
  }
  device = makedev(majorNumber, minorNumber);
  return true;
}

// What sysfs tells of a bound loop device, which anyone may read, unlike the device itself.
struct LoopBacking {
  std::string file;
  std::uint64_t offsetBytes = 0;
  std::uint64_t sizeBytes = 0;
};

// The offset where the loop device in directory reads its backing file; false when it is no bound loop device.
bool readLoopOffset(dev_t device, const std::string& directory, std::uint64_t& offsetBytes) {
  return major(device) == kLoopMajor && readSysfsNumber(directory + "/loop/offset", offsetBytes);
}

// The size in bytes of the device in directory.
bool readSizeIn(const std::string& directory, std::uint64_t& sizeBytes) {
  std::uint64_t sizeSectors = 0;
  if (!readSysfsNumber(directory + "/size", sizeSectors) || sizeSectors > UINT64_MAX / kSysfsSectorBytes) {
    return false;
  }
  sizeBytes = sizeSectors * kSysfsSectorBytes;
  return true;
}

// The backing file and size of the bound loop device in directory.
bool readLoopFileAndSize(const std::string& directory, LoopBacking& backing) {
  backing.file = readSysfsLine(directory + "/loop/backing_file", kSysfsPathBytes);
  return !backing.file.empty() && readSizeIn(directory, backing.sizeBytes);
}

// The same file by its path as the loop driver keeps it, or by its inode where both paths can be looked at (one file
// reached by two paths, as through a bind mount).
bool sameBackingFile(const std::string& first, const std::string& second) {
  struct stat firstInfo;
  struct stat secondInfo;
  return first == second || (::stat(first.c_str(), &firstInfo) == 0 && ::stat(second.c_str(), &secondInfo) == 0 &&
                             firstInfo.st_dev == secondInfo.st_dev && firstInfo.st_ino == secondInfo.st_ino);
}

// Whether the loop device with that number is at offset 0 over the same file and at least endBytes long.
bool coversWindow(dev_t candidate, const LoopBacking& window, std::uint64_t endBytes) {
  std::string directory = sysfsDirectory(candidate);
  LoopBacking backing;
  return readLoopOffset(candidate, directory, backing.offsetBytes) && backing.offsetBytes == 0 &&
         readLoopFileAndSize(directory, backing) && backing.sizeBytes >= endBytes &&
         sameBackingFile(backing.file, window.file);
}

// Where the partition in directory lies; false when it is no partition.
bool findPartitionPlaceIn(const std::string& directory, PartitionPlace& place) {
  std::uint64_t number = 0;
  dev_t wholeDisk = 0;
  if (!readSysfsNumber(directory + "/partition", number) || number > UINT32_MAX ||
      !parseDeviceNumber(readSysfsLine(directory + "/../dev"), wholeDisk) ||
      !readSysfsNumber(directory + "/start", place.startSectors)) {
    return false;
  }
  place.wholeDisk = wholeDisk;
  place.number = static_cast<std::uint32_t>(number);
  return true;
}

// The target of a link in directory, as an absolute path without ".." steps.
std::string absoluteTarget(std::string directory, const std::string& link) {
  std::size_t step = 0;
  while (link.compare(step, 3, "../") == 0 && directory.size() > 1) {
    directory.erase(directory.rfind('/'));
    step += 3;
  }
  return directory + "/" + link.substr(step);
}

// The directory sysfsDirectory links to ("/sys/devices/virtual/block/loop3"), in which each lookup walks no link;
// the link itself where it cannot be read.
std::string resolvedSysfsDirectory(dev_t device) {
  std::string link = sysfsLink(device);
  // The kernel links to a directory of its own tree, below /sys.
  return link.empty() || link[0] == '/' ? sysfsDirectory(device) : absoluteTarget(kSysfsBlockDirectory, link);
}

}  // namespace

std::string sysfsDirectory(dev_t device) {
  return std::string(kSysfsBlockDirectory) + "/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string kernelName(dev_t device) {
  std::string link = sysfsLink(device);
  return link.empty() ? link : link.substr(link.rfind('/') + 1);
}

DWORD blockDevicePath(dev_t device, std::string& devicePath) {
  std::string name = kernelName(device);
  if (name.empty()) {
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

bool readSysfsNumber(const std::string& path, std::uint64_t& value) {
  std::string line = readSysfsLine(path);
  if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos || line.size() > 19) {
    return false;
  }
  value = std::stoull(line);
  return true;
}

bool readSizeBytes(dev_t device, std::uint64_t& sizeBytes) { return readSizeIn(sysfsDirectory(device), sizeBytes); }

SysfsDevice lookUpSysfsDevice(dev_t device) {
  SysfsDevice found;
  found.device = device;
  found.directory = resolvedSysfsDirectory(device);
  found.isPartition = findPartitionPlaceIn(found.directory, found.partition);
  return found;
}

dev_t wholeDiskOf(dev_t device) {
  PartitionPlace place;
  return findPartitionPlaceIn(sysfsDirectory(device), place) ? place.wholeDisk : device;
}

DWORD logicalSectorSizeOf(dev_t device) {
  std::uint64_t bytes = 0;
  bool known = readSysfsNumber(sysfsDirectory(wholeDiskOf(device)) + "/queue/logical_block_size", bytes);
  // A sector size is a power of two the kernel keeps within a page or so; anything else is not believed.
  return known && bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0 ? static_cast<DWORD>(bytes) : 512;
}

bool isRemovableDisk(dev_t wholeDisk) {
  std::uint64_t removable = 0;
  return readSysfsNumber(sysfsDirectory(wholeDisk) + "/removable", removable) && removable == 1;
}

bool isCdromDisk(dev_t wholeDisk) { return kernelName(wholeDisk).compare(0, 2, "sr") == 0; }

bool findLoopAlias(const SysfsDevice& sysfs, LoopAlias& alias) {
  dev_t device = sysfs.device;
  LoopBacking window;
  // A loop device at offset 0 is no window: its offset settles it, before its file and size are asked.
  if (!readLoopOffset(device, sysfs.directory, window.offsetBytes) || window.offsetBytes == 0 ||
      !readLoopFileAndSize(sysfs.directory, window) || window.sizeBytes > UINT64_MAX - window.offsetBytes) {
    return false;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> blocks(::opendir("/sys/block"), ::closedir);
  if (!blocks) {
    return false;
  }
  // The lowest-numbered loop device that fits, so the answer does not depend on the directory's order.
  bool found = false;
  while (dirent* entry = ::readdir(blocks.get())) {
    std::string name = entry->d_name;
    dev_t candidate = 0;
    if (name.compare(0, 4, "loop") != 0 ||
        !parseDeviceNumber(readSysfsLine("/sys/block/" + name + "/dev"), candidate) || candidate == device ||
        (found && minor(candidate) >= minor(alias.wholeLoop))) {
      continue;
    }
    if (coversWindow(candidate, window, window.offsetBytes + window.sizeBytes)) {
      alias = LoopAlias{candidate, window.offsetBytes};
      found = true;
    }
  }
  return found;
}

}  // namespace host
}  // namespace quarn_winapi
