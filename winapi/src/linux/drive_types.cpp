// Drive types of the host's mounts, from the mount table and sysfs.
#include "linux/drive_types.h"

#include "linux/block_devices.h"

namespace quarn_winapi {
namespace host {
namespace {

bool isRamFileSystem(const MountEntry& mount) {
  return mount.fileSystemType == "tmpfs" || mount.fileSystemType == "ramfs";
}

}  // namespace

UINT driveTypeOfBlockDevice(dev_t device) {
  // The name and the removable flag are looked up on the whole disk, so a partition such as sdb1
  // takes the type of sdb.
  dev_t wholeDisk = wholeDiskOf(device);
  if (isCdromDisk(wholeDisk)) {
    return DRIVE_CDROM;
  }
  return isRemovableDisk(wholeDisk) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

UINT driveTypeOfMount(const MountEntry& mount) {
  if (mount.blockDevice != 0) {
    return driveTypeOfBlockDevice(mount.blockDevice);
  }
  if (mount.remote) {
    return DRIVE_REMOTE;
  }
  return isRamFileSystem(mount) ? DRIVE_RAMDISK : DRIVE_UNKNOWN;
}

// True for exactly the mounts that driveTypeOfMount gives a type other than DRIVE_UNKNOWN, so the
// two must change together.
bool isDriveRoot(const MountEntry& mount) {
  return mount.blockDevice != 0 || mount.remote || isRamFileSystem(mount);
}

}  // namespace host
}  // namespace quarn_winapi
