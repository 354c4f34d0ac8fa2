// hostVolumes(): the mounted block-device file systems of the host, one volume per block device in the order of
// its first mount, named after the device's number (volume_names.h); facts from libblkid (the file system from the
// mount table where the device cannot be read), sizes from statvfs.
#include "call_barrier.h"
#include "volume_backend.h"

#include "linux/block_devices.h"
#include "linux/drive_types.h"
#include "linux/errno_codes.h"
#include "linux/mount_table.h"
#include "linux/volume_facts.h"
#include "linux/volume_names.h"
#include "wide_text.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/statvfs.h>

namespace quarn_winapi {
namespace host {
namespace {

constexpr DWORD kMaxDword = std::numeric_limits<DWORD>::max();

// A drive root as the volume calls take it: ending in '/'.
std::u16string rootOfTarget(const std::string& target) {
  return detail::utf8ToUtf16(!target.empty() && target.back() == '/' ? target : target + "/");
}

// A root path as a mount table target: without its trailing separator, except for "/" itself.
bool targetOfRoot(const std::u16string& rootPath, std::string& target) {
  if (!detail::utf16ToUtf8(rootPath, target) || target.empty() || target[0] != '/') {
    return false;
  }
  while (target.size() > 1 && target.back() == '/') {
    target.pop_back();
  }
  return true;
}

// The volume's mounts, in table order; empty when the device is mounted nowhere.
std::vector<const MountEntry*> mountsOfDevice(const std::vector<MountEntry>& mounts, dev_t device) {
  std::vector<const MountEntry*> found;
  for (const MountEntry& mount : mounts) {
    if (mount.blockDevice == device) {
      found.push_back(&mount);
    }
  }
  return found;
}

// The mount that shows at target: the last one there, which hides those before it.
const MountEntry* visibleMountAt(const std::vector<MountEntry>& mounts, const std::string& target) {
  const MountEntry* visible = nullptr;
  for (const MountEntry& mount : mounts) {
    if (mount.target == target) {
      visible = &mount;
    }
  }
  return visible;
}

ULONGLONG saturatingProduct(std::uint64_t count, std::uint64_t size) {
  return size != 0 && count > std::numeric_limits<ULONGLONG>::max() / size ? std::numeric_limits<ULONGLONG>::max()
                                                                           : count * size;
}

DWORD clampedToDword(std::uint64_t value) { return value > kMaxDword ? kMaxDword : static_cast<DWORD>(value); }

// Backend operations run as system calls: nothing may leave them. An answer of yes or no is no when its
// operation throws.
using detail::errorCodeWithoutThrowing;

template <class Operation>
bool guardedAnswer(Operation operation) {
  bool answer = false;
  errorCodeWithoutThrowing([&] {
    answer = operation();
    return ERROR_SUCCESS;
  });
  return answer;
}

class HostVolumes : public detail::VolumeBackend {
 public:
  DWORD listVolumes(std::vector<std::u16string>& volumeNames) override {
    return errorCodeWithoutThrowing([&] {
      std::vector<MountEntry> mounts;
      DWORD error = readMountTable(mounts);
      volumeNames.clear();
      for (std::size_t i = 0; error == ERROR_SUCCESS && i < mounts.size(); ++i) {
        dev_t device = mounts[i].blockDevice;
        if (device != 0 && mountsOfDevice(mounts, device).front() == &mounts[i]) {
          volumeNames.push_back(volumeNameOf(device));
        }
      }
      return error;
    });
  }

  DWORD resolveRoot(const std::u16string& rootPath, std::u16string& volumeName) override {
    bool known = guardedAnswer([&] {
      std::vector<MountEntry> mounts;
      dev_t device = 0;
      if (readMountTable(mounts) != ERROR_SUCCESS || !findDevice(mounts, rootPath, device)) {
        return false;
      }
      volumeName = volumeNameOf(device);
      return true;
    });
    return known ? ERROR_SUCCESS : detail::kUnknownRoot;
  }

  DWORD getFacts(const std::u16string& volumeName, const detail::VolumeFactsWanted& wanted,
                 detail::VolumeFacts& facts) override {
    return errorCodeWithoutThrowing([&] {
      std::vector<MountEntry> mounts;
      std::vector<const MountEntry*> volumeMounts;
      DWORD error = findVolume(volumeName, mounts, volumeMounts);
      struct statvfs space;
      if (error == ERROR_SUCCESS && ::statvfs(volumeMounts.front()->target.c_str(), &space) != 0) {
        error = win32ErrorFromErrno(errno);
      }
      if (error != ERROR_SUCCESS) {
        return error;
      }
      facts = detail::VolumeFacts();
      facts.maximumComponentLength = clampedToDword(space.f_namemax);
      if (!wanted.label && !wanted.serialNumber && !wanted.fileSystem) {
        return ERROR_SUCCESS;
      }
      return addSuperblockFacts(*volumeMounts.front(), wanted, facts);
    });
  }

  DWORD getMountPoints(const std::u16string& volumeName, std::vector<std::u16string>& mountPoints) override {
    return errorCodeWithoutThrowing([&] {
      std::vector<MountEntry> mounts;
      std::vector<const MountEntry*> volumeMounts;
      DWORD error = findVolume(volumeName, mounts, volumeMounts);
      mountPoints.clear();
      // As the host writes them (findmnt's form): no separator is added.
      for (const MountEntry* mount : volumeMounts) {
        mountPoints.push_back(detail::utf8ToUtf16(mount->target));
      }
      return error;
    });
  }

  DWORD getSpace(const std::u16string& volumeName, detail::VolumeSpace& space) override {
    return errorCodeWithoutThrowing([&] {
      std::vector<MountEntry> mounts;
      std::vector<const MountEntry*> volumeMounts;
      DWORD error = findVolume(volumeName, mounts, volumeMounts);
      struct statvfs sizes;
      if (error == ERROR_SUCCESS && ::statvfs(volumeMounts.front()->target.c_str(), &sizes) != 0) {
        error = win32ErrorFromErrno(errno);
      }
      if (error == ERROR_SUCCESS) {
        space = spaceOf(sizes, logicalSectorSizeOf(volumeMounts.front()->blockDevice));
      }
      return error;
    });
  }

  DWORD listDriveRoots(std::vector<std::u16string>& roots) override {
    return errorCodeWithoutThrowing([&] {
      std::vector<MountEntry> mounts;
      DWORD error = readMountTable(mounts);
      roots.clear();
      for (std::size_t i = 0; error == ERROR_SUCCESS && i < mounts.size(); ++i) {
        std::u16string root = rootOfTarget(mounts[i].target);
        if (isDriveRoot(mounts[i]) && std::find(roots.begin(), roots.end(), root) == roots.end()) {
          roots.push_back(root);
        }
      }
      return error;
    });
  }

  bool getDriveType(const std::u16string& rootPath, UINT& driveType) override {
    return guardedAnswer([&] {
      driveType = DRIVE_NO_ROOT_DIR;
      std::vector<MountEntry> mounts;
      dev_t device = 0;
      bool hasTrailingBackslash = false;
      std::string target;
      if (readMountTable(mounts) != ERROR_SUCCESS) {
        return true;
      }
      if (parseVolumeName(rootPath, device, hasTrailingBackslash)) {
        driveType = mountsOfDevice(mounts, device).empty() ? DRIVE_NO_ROOT_DIR : driveTypeOfBlockDevice(device);
      } else if (targetOfRoot(rootPath, target)) {
        const MountEntry* mount = visibleMountAt(mounts, target);
        driveType = mount == nullptr ? DRIVE_NO_ROOT_DIR : driveTypeOfMount(*mount);
      }
      // The host is the last backend asked: what it does not know has no root directory.
      return true;
    });
  }

 private:
  // The mounted volume a root path names: its volume name or the mount point that shows it.
  static bool findDevice(const std::vector<MountEntry>& mounts, const std::u16string& rootPath, dev_t& device) {
    bool hasTrailingBackslash = false;
    std::string target;
    if (parseVolumeName(rootPath, device, hasTrailingBackslash)) {
      return !mountsOfDevice(mounts, device).empty();
    }
    if (!targetOfRoot(rootPath, target)) {
      return false;
    }
    const MountEntry* mount = visibleMountAt(mounts, target);
    if (mount == nullptr || mount->blockDevice == 0) {
      return false;
    }
    device = mount->blockDevice;
    return true;
  }

  static DWORD findVolume(const std::u16string& volumeName, std::vector<MountEntry>& mounts,
                          std::vector<const MountEntry*>& volumeMounts) {
    dev_t device = 0;
    bool hasTrailingBackslash = false;
    if (!parseVolumeName(volumeName, device, hasTrailingBackslash)) {
      return ERROR_INVALID_NAME;
    }
    DWORD error = readMountTable(mounts);
    if (error != ERROR_SUCCESS) {
      return error;
    }
    volumeMounts = mountsOfDevice(mounts, device);
    return volumeMounts.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  }

  static DWORD addSuperblockFacts(const MountEntry& mount, const detail::VolumeFactsWanted& wanted,
                                  detail::VolumeFacts& facts) {
    std::string devicePath;
    SuperblockFacts superblock;
    DWORD error = blockDevicePath(mount.blockDevice, devicePath);
    if (error == ERROR_SUCCESS) {
      error = probeSuperblock(devicePath, superblock);
    }
    if (error != ERROR_SUCCESS) {
      return addMountTableFacts(mount, wanted, error, facts);
    }
    facts.label = detail::utf8ToUtf16(superblock.label);
    facts.serialNumber = superblock.serialNumber;
    // A kernel mount names its own type; fuseblk hides the real one, which only the superblock tells.
    bool typeKnown = !superblock.fileSystem.empty() || mount.fileSystemType == "fuseblk";
    facts.fileSystem = detail::utf8ToUtf16(typeKnown ? superblock.fileSystem : mount.fileSystemType);
    return ERROR_SUCCESS;
  }

  // Where the device cannot be read (a user who may not open it, a device even root may not open), a kernel mount
  // still names its file system in the mount table; the label and the serial only the superblock tells, and
  // fuseblk hides the type, so a call that wants those keeps the device's error.
  static DWORD addMountTableFacts(const MountEntry& mount, const detail::VolumeFactsWanted& wanted, DWORD deviceError,
                                  detail::VolumeFacts& facts) {
    if (wanted.label || wanted.serialNumber || mount.fileSystemType == "fuseblk") {
      return deviceError;
    }
    facts.fileSystem = detail::utf8ToUtf16(fileSystemOfMountType(mount.fileSystemType));
    return ERROR_SUCCESS;
  }

  // A cluster is the fragment size; sectors are the device's logical sectors where the cluster is made of them.
  static detail::VolumeSpace spaceOf(const struct statvfs& sizes, DWORD sectorSize) {
    detail::VolumeSpace space;
    std::uint64_t clusterBytes = sizes.f_frsize;
    bool wholeSectors = clusterBytes >= sectorSize && clusterBytes % sectorSize == 0;
    space.bytesPerSector = wholeSectors ? sectorSize : clampedToDword(clusterBytes);
    space.sectorsPerCluster = wholeSectors ? clampedToDword(clusterBytes / sectorSize) : 1;
    space.totalClusters = clampedToDword(sizes.f_blocks);
    space.freeClusters = clampedToDword(sizes.f_bavail);
    space.totalBytes = saturatingProduct(sizes.f_blocks, clusterBytes);
    space.freeBytes = saturatingProduct(sizes.f_bfree, clusterBytes);
    space.freeBytesToCaller = saturatingProduct(sizes.f_bavail, clusterBytes);
    return space;
  }
};

}  // namespace
}  // namespace host

namespace detail {

VolumeBackend& hostVolumes() {
  static host::HostVolumes volumes;
  return volumes;
}

}  // namespace detail
}  // namespace quarn_winapi
