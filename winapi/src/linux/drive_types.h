// GetDriveTypeW and the drive roots on the host. The roots are the mount points of block-device, remote and RAM
// file systems. A block device's type comes from its whole disk in sysfs: sr* is a CD-ROM, a disk whose
// "removable" is 1 is removable, any other (loop devices too) is fixed. Remote file systems (NFS, SMB/CIFS, sshfs,
// and the others libmount counts as network file systems) are remote, tmpfs and ramfs are RAM disks, other mount
// points (proc, overlay, a FUSE file system on a file) are of unknown type, and a path that is no mount point has
// no root directory.
#pragma once

#include "linux/mount_table.h"

namespace quarn_winapi {
namespace host {

UINT driveTypeOfMount(const MountEntry& mount);
bool isDriveRoot(const MountEntry& mount);
// The DRIVE_* type of a block device's whole disk.
UINT driveTypeOfBlockDevice(dev_t device);

}  // namespace host
}  // namespace quarn_winapi
