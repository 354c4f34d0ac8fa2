// Volume extents and device numbers of host block devices, from sysfs, the loop driver and the whole disk's layout.
#include "linux/volume_extents.h"

#include "device_control_answers.h"

#include "linux/block_devices.h"
#include "linux/drive_layout.h"
#include "linux/drive_names.h"
#include "linux/unique_fd.h"

#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>

namespace quarn_winapi {
namespace host {
namespace {

struct DevicePlace {
  dev_t wholeDisk = 0;
  std::uint64_t offsetBytes = 0;
  std::uint64_t lengthBytes = 0;
  // As the whole disk's drive layout numbers the partition at that place; 0 for a whole disk.
  DWORD partitionNumber = 0;
};

// The PartitionNumber of the layout entry of the whole disk at exactly that place; fallback when the disk cannot be
// read or has no such entry.
DWORD layoutPartitionNumber(dev_t wholeDisk, std::uint64_t offsetBytes, std::uint64_t lengthBytes, DWORD fallback) {
  std::string path;
  if (blockDevicePath(wholeDisk, path) != ERROR_SUCCESS) {
    return fallback;
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  std::uint64_t sizeBytes = 0;
  int sectorSize = 0;
  DriveLayout layout;
  if (!fd.isOpen() || ::ioctl(fd.get(), BLKGETSIZE64, &sizeBytes) != 0 ||
      ::ioctl(fd.get(), BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0 ||
      readDriveLayout(OpenDescriptor{fd.get(), wholeDisk, false, false}, lookUpSysfsDevice(wholeDisk),
                      static_cast<DWORD>(sectorSize), sizeBytes, layout) != ERROR_SUCCESS) {
    return fallback;
  }
  for (const PARTITION_INFORMATION_EX& entry : layout.entries) {
    if (entry.PartitionNumber != 0 && static_cast<std::uint64_t>(entry.StartingOffset.QuadPart) == offsetBytes &&
        static_cast<std::uint64_t>(entry.PartitionLength.QuadPart) == lengthBytes) {
      return entry.PartitionNumber;
    }
  }
  return fallback;
}

// The place of the block device sysfs describes, sizeBytes long.
DevicePlace findDevicePlace(const SysfsDevice& device, std::uint64_t sizeBytes) {
  DevicePlace place;
  place.wholeDisk = device.device;
  place.lengthBytes = sizeBytes;
  const PartitionPlace& partition = device.partition;
  LoopAlias alias;
  // sysfs keeps partition places in 512-byte units below 2^64 / 512 for any disk the kernel can address.
  if (device.isPartition && partition.startSectors <= UINT64_MAX / kSysfsSectorBytes) {
    place.wholeDisk = partition.wholeDisk;
    place.offsetBytes = partition.startSectors * kSysfsSectorBytes;
    place.partitionNumber =
        layoutPartitionNumber(place.wholeDisk, place.offsetBytes, place.lengthBytes, partition.number);
  } else if (findLoopAlias(device, alias)) {
    place.wholeDisk = alias.wholeLoop;
    place.offsetBytes = alias.offsetBytes;
    place.partitionNumber = layoutPartitionNumber(place.wholeDisk, place.offsetBytes, place.lengthBytes, 0);
  }
  return place;
}

}  // namespace

DWORD answerDevicePlaceQuery(DWORD code, const SysfsDevice& device, std::uint64_t sizeBytes, void* outBuffer,
                             DWORD outSize, DWORD& bytesReturned) {
  DevicePlace place = findDevicePlace(device, sizeBytes);
  if (code == IOCTL_STORAGE_GET_DEVICE_NUMBER) {
    return detail::fillDiskDeviceNumber(physicalDriveNumber(place.wholeDisk), place.partitionNumber, outBuffer,
                                        outSize, bytesReturned);
  }
  // A host device lies in one extent.
  DISK_EXTENT extent{};
  extent.DiskNumber = physicalDriveNumber(place.wholeDisk);
  extent.StartingOffset.QuadPart = static_cast<LONGLONG>(place.offsetBytes);
  extent.ExtentLength.QuadPart = static_cast<LONGLONG>(place.lengthBytes);
  return detail::fillVolumeDiskExtents({extent}, outBuffer, outSize, bytesReturned);
}

}  // namespace host
}  // namespace quarn_winapi
