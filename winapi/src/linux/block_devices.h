// What sysfs tells about the host's block devices: names, partitions and their whole disks, sector sizes, removable
// media, and the loop devices over a backing file.
#pragma once

#include <winapi/winapi.h>

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace quarn_winapi {
namespace host {

// sysfs counts sizes and partition places in the kernel's 512-byte units.
constexpr std::uint64_t kSysfsSectorBytes = 512;

// "/sys/dev/block/MAJOR:MINOR".
std::string sysfsDirectory(dev_t device);
// The kernel's name of the block device ("sda", "loop3", "cciss!c0d0"); empty when there is none.
std::string kernelName(dev_t device);
// "/dev/NAME" of any block device, or ERROR_FILE_NOT_FOUND when the kernel has none with that number.
DWORD blockDevicePath(dev_t device, std::string& devicePath);
// The unsigned decimal number in a sysfs file; false when the file is missing or holds none.
bool readSysfsNumber(const std::string& path, std::uint64_t& value);

// The device's size in bytes; false when sysfs gives none.
bool readSizeBytes(dev_t device, std::uint64_t& sizeBytes);

// Where a kernel partition lies on its whole disk; sectors are the kernel's 512-byte units.
struct PartitionPlace {
  dev_t wholeDisk = 0;
  std::uint64_t startSectors = 0;
  std::uint32_t number = 0;
};

// What sysfs tells of a block device that does not change while the device is open, so that an open handle looks it
// up once: its directory, and whether and where it is a partition (a partition can grow, but not move or change its
// number or disk).
struct SysfsDevice {
  // 0 for none: no block device, no directory and no partition.
  dev_t device = 0;
  std::string directory;
  bool isPartition = false;
  PartitionPlace partition;

  dev_t wholeDisk() const { return isPartition ? partition.wholeDisk : device; }
};
SysfsDevice lookUpSysfsDevice(dev_t device);

// The whole disk the device belongs to: its own number for a whole disk.
dev_t wholeDiskOf(dev_t device);
// The logical sector size of the device's whole disk; 512 when sysfs gives none.
DWORD logicalSectorSizeOf(dev_t device);
bool isRemovableDisk(dev_t wholeDisk);
bool isCdromDisk(dev_t wholeDisk);

// A loop device at an offset over the same backing file (same device and inode) as another loop device at offset
// 0 that reaches over the whole window: that other device and the offset.
struct LoopAlias {
  dev_t wholeLoop = 0;
  std::uint64_t offsetBytes = 0;
};
// False when the device shows no window of another loop device. Only sysfs is asked, so no access to the devices is
// needed.
bool findLoopAlias(const SysfsDevice& device, LoopAlias& alias);

}  // namespace host
}  // namespace quarn_winapi
