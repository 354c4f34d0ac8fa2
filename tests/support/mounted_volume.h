// MountedVolume: a file system made with mkfs on a block device and mounted for the lifetime of a test, with the
// kernel (ext4) or with FUSE (exFAT through exfat-fuse, NTFS through ntfs-3g), as users of those file systems
// mount them on Linux.
#pragma once

#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn_test {

enum class MountedFileSystem { Ext4, ExFAT, NTFS };

class MountedVolume {
 public:
  // Makes the file system on devicePath (a loop device, usually over one partition's bytes) with the label, then
  // mounts it on a new temporary directory, or on a directory of mountPointName inside it. When a tool is missing or
  // mounting is not allowed here, the object stays unmounted and says why (isMounted, getSkipReason).
  MountedVolume(const std::string& devicePath, MountedFileSystem fileSystem, const std::string& label,
                const std::string& mountPointName = std::string());
  // Unmounts; the file system stays on the device.
  ~MountedVolume();
  MountedVolume(const MountedVolume&) = delete;
  MountedVolume& operator=(const MountedVolume&) = delete;

  bool isMounted() const;
  const std::string& getSkipReason() const;
  const std::string& getDevicePath() const;
  // The mount point's directory, without a trailing '/'.
  const std::string& getMountPoint() const;

 private:
  std::string devicePath;
  TempDirectory mountRoot;
  std::string mountPoint;
  bool mounted = false;
  std::string skipReason;
};

}  // namespace quarn_test

// Skips the current test when the volume could not be made or mounted.
#define QUARN_REQUIRE_MOUNTED_VOLUME(volume)            \
  do {                                                  \
    if (!(volume).isMounted()) {                        \
      GTEST_SKIP() << (volume).getSkipReason();         \
    }                                                   \
  } while (0)
