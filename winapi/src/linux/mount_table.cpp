// The mount table through libmount. A mount counts as a volume's when its source is a block device and the file
// system is the kernel's own or FUSE's fuseblk: other FUSE file systems read a file or nothing, whatever their
// source says.
#include "linux/mount_table.h"

#include "linux/errno_codes.h"
#include "linux/mount_calls.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace quarn_winapi {
namespace host {
namespace {

struct TableDeleter {
  decltype(&mnt_unref_table) unrefTable;
  void operator()(libmnt_table* table) const { unrefTable(table); }
};
struct IteratorDeleter {
  decltype(&mnt_free_iter) freeIter;
  void operator()(libmnt_iter* iterator) const { freeIter(iterator); }
};

std::string textOf(const char* text) { return text == nullptr ? std::string() : std::string(text); }

bool isFuseWithoutBlockDevice(const std::string& type) {
  return (type == "fuse" || type.compare(0, 5, "fuse.") == 0);
}

dev_t blockDeviceOf(const MountCalls& mount, libmnt_fs* fs, const std::string& type) {
  const char* source = mount.fs_get_srcpath(fs);
  struct stat info;
  if (source == nullptr || isFuseWithoutBlockDevice(type) || ::stat(source, &info) != 0 || !S_ISBLK(info.st_mode)) {
    return 0;
  }
  return info.st_rdev;
}

}  // namespace

DWORD readMountTable(std::vector<MountEntry>& mounts) {
  mounts.clear();
  DWORD loadError = ERROR_SUCCESS;
  const MountCalls* mount = loadMountCalls(loadError);
  if (mount == nullptr) {
    return loadError;
  }
  std::unique_ptr<libmnt_table, TableDeleter> table(mount->new_table(), {mount->unref_table});
  std::unique_ptr<libmnt_iter, IteratorDeleter> iterator(mount->new_iter(MNT_ITER_FORWARD), {mount->free_iter});
  if (!table || !iterator) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  int result = mount->table_parse_mtab(table.get(), nullptr);
  if (result != 0) {
    return win32ErrorFromErrno(result < 0 ? -result : EIO);
  }
  libmnt_fs* fs = nullptr;
  while (mount->table_next_fs(table.get(), iterator.get(), &fs) == 0) {
    MountEntry entry;
    entry.target = textOf(mount->fs_get_target(fs));
    entry.fileSystemType = textOf(mount->fs_get_fstype(fs));
    entry.blockDevice = blockDeviceOf(*mount, fs, entry.fileSystemType);
    entry.remote = mount->fs_is_netfs(fs) == 1 || entry.fileSystemType == "fuse.sshfs";
    if (!entry.target.empty()) {
      mounts.push_back(std::move(entry));
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace host
}  // namespace quarn_winapi
