// MountedVolume: mkfs.ext4 / mkfs.exfat / mkntfs, then mount, exfat-fuse or ntfs-3g; umount when the test ends.
#include "support/mounted_volume.h"

#include "support/host_shell.h"

#include <filesystem>

namespace quarn_test {
namespace {

struct FileSystemTools {
  const char* makeTool;
  // The command that makes the file system, up to the label and the device.
  const char* makeCommand;
  const char* mountTool;
  // The command that mounts, up to the device and the mount point.
  const char* mountCommand;
};

FileSystemTools toolsOf(MountedFileSystem fileSystem) {
  switch (fileSystem) {
    case MountedFileSystem::Ext4:
      return {"mkfs.ext4", "mkfs.ext4 -q -F -L", "mount", "mount -t ext4"};
    case MountedFileSystem::ExFAT:
      return {"mkfs.exfat", "mkfs.exfat -L", "mount.exfat-fuse", "mount.exfat-fuse"};
    case MountedFileSystem::NTFS:
      return {"mkntfs", "mkntfs -q -f -L", "ntfs-3g", "ntfs-3g"};
  }
  return {};
}

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

MountedVolume::MountedVolume(const std::string& device, MountedFileSystem fileSystem, const std::string& label,
                             const std::string& mountPointName)
    : devicePath(device),
      mountPoint(mountPointName.empty() ? mountRoot.getPath() : mountRoot.getFilePath(mountPointName)) {
  std::filesystem::create_directories(mountPoint);
  FileSystemTools tools = toolsOf(fileSystem);
  for (const char* tool : {tools.makeTool, tools.mountTool}) {
    if (!hasTool(tool)) {
      skipReason = missingToolReason(tool);
      return;
    }
  }
  CommandResult made =
      runCommandResult(std::string(tools.makeCommand) + " " + shellQuoted(label) + " " + shellQuoted(devicePath));
  if (made.exitCode != 0) {
    skipReason = std::string(tools.makeTool) + " failed on " + devicePath + ": " + made.errors;
    return;
  }
  CommandResult mountedNow = runCommandResult(std::string(tools.mountCommand) + " " + shellQuoted(devicePath) + " " +
                                              shellQuoted(mountPoint));
  if (mountedNow.exitCode != 0) {
    skipReason = "cannot mount " + devicePath + " here: " + mountedNow.errors;
    return;
  }
  mounted = true;
}

MountedVolume::~MountedVolume() {
  if (mounted) {
    // A lazy unmount when the plain one finds it busy, so the directory removed after is never the volume's.
    std::string target = shellQuoted(mountPoint);
    runCommandResult("umount " + target + " || umount -l " + target);
  }
}

bool MountedVolume::isMounted() const { return mounted; }

const std::string& MountedVolume::getSkipReason() const { return skipReason; }

const std::string& MountedVolume::getDevicePath() const { return devicePath; }

const std::string& MountedVolume::getMountPoint() const { return mountPoint; }

}  // namespace quarn_test
