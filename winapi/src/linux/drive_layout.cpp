// The drive layout of a host disk or image: its sectors read with pread for the image answers, and the kernel's
// own partitions of a whole block device from sysfs.
#include "linux/drive_layout.h"

#include "image/image_sector_size.h"
#include "linux/block_devices.h"
#include "linux/errno_codes.h"
#include "linux/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace quarn_winapi {
namespace host {
namespace {

// The kernel's partition units in sysfs.
constexpr std::uint64_t kSysfsSectorBytes = 512;

// Whole sectors of a disk, read with pread through a descriptor without O_DIRECT.
class DiskSectors : public image::SectorSource {
 public:
  DiskSectors(int readFd, DWORD bytesPerSector, std::uint64_t diskBytes)
      : fd(readFd), sectorSize(bytesPerSector), sectorCount(diskBytes / bytesPerSector) {}

  DWORD getSectorSize() const override { return sectorSize; }
  std::uint64_t getSectorCount() const override { return sectorCount; }

  bool read(std::uint64_t lba, std::uint64_t count, unsigned char* out) const override {
    if (!holds(lba, count)) {
      return false;
    }
    // Inside the disk, so the byte figures stay within its byte size.
    std::uint64_t bytes = count * sectorSize;
    std::uint64_t done = 0;
    while (done < bytes) {
      ssize_t got = ::pread(fd, out + done, static_cast<std::size_t>(bytes - done),
                            static_cast<off_t>(lba * sectorSize + done));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return false;
      }
      done += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  int fd;
  DWORD sectorSize;
  std::uint64_t sectorCount;
};

// The kernel names a partition's directory after its disk with the partition's number at the end (sda1, loop0p1);
// the disk's attributes (size, queue, holders, ...) never end in a digit, so only those names are asked whether
// they are partitions, and the disk's two dozen attributes cost no failed open each.
bool mayBePartitionDirectory(const dirent& entry) {
  std::size_t length = std::strlen(entry.d_name);
  bool directory = entry.d_type == DT_DIR || entry.d_type == DT_UNKNOWN;
  return directory && entry.d_name[0] != '.' && length != 0 && entry.d_name[length - 1] >= '0' &&
         entry.d_name[length - 1] <= '9';
}

// The partitions the kernel lists under a whole block device in sysfs (none for a file, a partition, or a disk
// the kernel does not scan).
std::vector<image::HostPartition> kernelPartitionsOf(const SysfsDevice& disk) {
  std::vector<image::HostPartition> partitions;
  if (disk.device == 0 || disk.isPartition) {
    return partitions;
  }
  const std::string& directory = disk.directory;
  std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(directory.c_str()), ::closedir);
  if (!entries) {
    return partitions;
  }
  while (const dirent* entry = ::readdir(entries.get())) {
    if (!mayBePartitionDirectory(*entry)) {
      continue;
    }
    std::string child = directory + "/" + entry->d_name;
    std::uint64_t number = 0;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    // sysfs keeps places in 512-byte units below 2^64 / 512 for any disk the kernel can address.
    if (readSysfsNumber(child + "/partition", number) && number != 0 &&
        number <= UINT32_MAX && readSysfsNumber(child + "/start", start) && readSysfsNumber(child + "/size", size) &&
        start <= UINT64_MAX / kSysfsSectorBytes && size <= UINT64_MAX / kSysfsSectorBytes) {
      partitions.push_back({start * kSysfsSectorBytes, size * kSysfsSectorBytes, static_cast<DWORD>(number)});
    }
  }
  return partitions;
}

// A descriptor that reads the disk with plain preads: the handle's own where it can, since an open and a close of
// the device cost more than two fcntl calls, else the same file or device opened anew for reading.
class PlainReads {
 public:
  explicit PlainReads(const OpenDescriptor& disk) : handleFd(disk.fd) {
    if (disk.writeOnly) {
      std::string self = "/proc/self/fd/" + std::to_string(disk.fd);
      reopened.reset(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
      readFd = reopened.get();
    } else if (!disk.direct) {
      readFd = handleFd;
    } else if (::fcntl(handleFd, F_SETFL, 0) == 0) {
      directCleared = true;
      readFd = handleFd;
    }
  }
  PlainReads(const PlainReads&) = delete;
  PlainReads& operator=(const PlainReads&) = delete;
  ~PlainReads() { restore(); }

  // The descriptor, or -1 when none reads (errno says why).
  int get() const { return readFd; }

  // The handle's O_DIRECT back; false (errno says why) when the descriptor kept it off.
  bool restore() {
    if (!directCleared) {
      return true;
    }
    directCleared = false;
    return ::fcntl(handleFd, F_SETFL, O_DIRECT) == 0;
  }

 private:
  int handleFd;
  int readFd = -1;
  bool directCleared = false;
  UniqueFd reopened;
};

}  // namespace

DWORD readImageSectorSize(const OpenDescriptor& file, std::uint64_t sizeBytes, image::ImageHead& head,
                          DWORD& sectorSize) {
  PlainReads reads(file);
  int readFd = reads.get();
  if (readFd == -1) {
    return win32ErrorFromErrno(errno);
  }
  sectorSize = image::findImageSectorSize(DiskSectors(readFd, image::kImageSectorBytes, sizeBytes), head);
  return reads.restore() ? ERROR_SUCCESS : win32ErrorFromErrno(errno);
}

DWORD readDriveLayout(const OpenDescriptor& disk, const SysfsDevice& sysfs, DWORD sectorSize, std::uint64_t sizeBytes,
                      DriveLayout& layout) {
  layout = DriveLayout();
  if (sectorSize == 0) {
    return ERROR_SUCCESS;
  }
  PlainReads reads(disk);
  int readFd = reads.get();
  if (readFd == -1) {
    return win32ErrorFromErrno(errno);
  }
  layout = image::parseDriveLayout(DiskSectors(readFd, sectorSize, sizeBytes));
  if (!reads.restore()) {
    return win32ErrorFromErrno(errno);
  }
  image::applyHostPartitions(layout, kernelPartitionsOf(sysfs));
  return ERROR_SUCCESS;
}

}  // namespace host
}  // namespace quarn_winapi
