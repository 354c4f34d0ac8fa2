// The host backend: regular files and block devices opened with open(2), read with pread, asked with ioctl.
#include "call_barrier.h"
#include "device.h"
#include "device_control_answers.h"
#include "disk_geometry.h"
#include "host_errno.h"
#include "image/image_sector_size.h"
#include "linux/block_devices.h"
#include "linux/drive_layout.h"
#include "linux/drive_names.h"
#include "linux/errno_codes.h"
#include "linux/opened_file_facts.h"
#include "linux/query_device.h"
#include "linux/unique_fd.h"
#include "linux/volume_extents.h"
#include "linux/volume_names.h"
#include "wide_text.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quarn_winapi {
namespace host {
namespace {

// Windows demands sector-sized unbuffered transfers on files too; 512 is the sector of the disks files live on.
constexpr DWORD kFileTransferGranule = 512;

DWORD lastErrno() { return win32ErrorFromErrno(errno); }

class HostDevice : public detail::Device {
 public:
  // opened describes openFd. granule is the unbuffered transfer granule (a block device's logical sector size);
  // openedSize is the file's size as the open found it.
  HostDevice(UniqueFd openFd, const OpenDescriptor& opened, DWORD granule, std::uint64_t openedSize)
      : owner(std::move(openFd)),
        descriptor(opened),
        transferGranule(granule),
        openedFacts(openedSize) {}
  HostDevice(const HostDevice&) = delete;
  HostDevice& operator=(const HostDevice&) = delete;

  DWORD readAt(std::uint64_t offset, void* buffer, DWORD size, DWORD& bytesRead) override {
    if (descriptor.blockDevice == 0 && openedFacts.readFromHead(offset, buffer, size)) {
      bytesRead = size;
      return ERROR_SUCCESS;
    }
    std::unique_lock<std::mutex> unbuffered = keepUnbuffered();
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (bytesRead < size) {
      ssize_t got = ::pread(descriptor.fd, bytes + bytesRead, size - bytesRead, static_cast<off_t>(offset + bytesRead));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        return lastErrno();
      }
      if (got == 0) {
        break;
      }
      bytesRead += static_cast<DWORD>(got);
    }
    return ERROR_SUCCESS;
  }

  DWORD writeAt(std::uint64_t offset, const void* buffer, DWORD size, DWORD& bytesWritten) override {
    openedFacts.noteWrite();
    std::unique_lock<std::mutex> unbuffered = keepUnbuffered();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (bytesWritten < size) {
      ssize_t put =
          ::pwrite(descriptor.fd, bytes + bytesWritten, size - bytesWritten, static_cast<off_t>(offset + bytesWritten));
      if (put < 0 && errno == EINTR) {
        continue;
      }
      if (put < 0) {
        return lastErrno();
      }
      if (put == 0) {
        return ERROR_DISK_FULL;
      }
      bytesWritten += static_cast<DWORD>(put);
    }
    return ERROR_SUCCESS;
  }

  DWORD flush() override {
    int result;
    do {
      result = ::fsync(descriptor.fd);
    } while (result < 0 && errno == EINTR);
    return result == 0 ? ERROR_SUCCESS : lastErrno();
  }

  DWORD getSize(std::uint64_t& bytes) override {
    if (descriptor.blockDevice != 0) {
      return ::ioctl(descriptor.fd, BLKGETSIZE64, &bytes) == 0 ? ERROR_SUCCESS : lastErrno();
    }
    // Until the handle transfers data, the size its open saw; after, the file is asked again, as it may have grown.
    if (openedFacts.sizeBeforeTransfer(bytes)) {
      return ERROR_SUCCESS;
    }
    struct stat info;
    if (::fstat(descriptor.fd, &info) != 0) {
      return lastErrno();
    }
    bytes = static_cast<std::uint64_t>(info.st_size);
    return ERROR_SUCCESS;
  }

  DWORD control(DWORD code, const void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                DWORD& bytesReturned) override {
    // Called as a system call: nothing may leave it.
    return detail::errorCodeWithoutThrowing([&] {
      return code == IOCTL_STORAGE_QUERY_PROPERTY
                 ? detail::fillAccessAlignment(transferGranule, inBuffer, inSize, outBuffer, outSize, bytesReturned)
                 : answerControl(code, outBuffer, outSize, bytesReturned);
    });
  }

  DWORD getTransferGranule() const override { return transferGranule; }

 private:
  // Looked up on the first question that needs it; a file has none. Control calls may ask from several threads.
  const SysfsDevice& sysfsDevice() {
    std::lock_guard<std::mutex> lock(sysfsMutex);
    if (descriptor.blockDevice != 0 && sysfs.device == 0) {
      sysfs = lookUpSysfsDevice(descriptor.blockDevice);
    }
    return sysfs;
  }

  // The layout's reads clear a direct descriptor's O_DIRECT while they run; the handle's transfers wait for them,
  // so that no unbuffered transfer goes through the cache.
  std::unique_lock<std::mutex> keepUnbuffered() {
    return descriptor.direct ? std::unique_lock<std::mutex>(directFlagMutex) : std::unique_lock<std::mutex>();
  }

  // The sector size the geometry and the layout report: a block device's logical sector size; a file's as its own
  // sectors show it.
  DWORD reportedSectorSize(std::uint64_t sizeBytes, DWORD& bytesPerSector) {
    if (descriptor.blockDevice != 0) {
      bytesPerSector = transferGranule;
      return ERROR_SUCCESS;
    }
    return imageSectorSize.get(
        [&](DWORD& found) {
          DWORD error = readImageSectorSize(descriptor, sizeBytes, openedFacts.headToFill(), found);
          if (error == ERROR_SUCCESS) {
            openedFacts.keepHead();
          }
          return error;
        },
        bytesPerSector);
  }

  DWORD answerControl(DWORD code, void* outBuffer, DWORD outSize, DWORD& bytesReturned) {
    // A file is no volume, has no device number and no partitions to reload: those answers need no size question.
    if (descriptor.blockDevice == 0 &&
        (code == IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS || code == IOCTL_STORAGE_GET_DEVICE_NUMBER ||
         code == IOCTL_DISK_UPDATE_PROPERTIES)) {
      return ERROR_INVALID_FUNCTION;
    }
    std::uint64_t sizeBytes = 0;
    DWORD error = getSize(sizeBytes);
    if (error != ERROR_SUCCESS) {
      return error;
    }
    switch (code) {
      case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
        return answerDriveGeometry(sizeBytes, outBuffer, outSize, bytesReturned);
      case IOCTL_DISK_GET_LENGTH_INFO:
        return detail::fillLengthInfo(sizeBytes, outBuffer, outSize, bytesReturned);
      case IOCTL_DISK_GET_DRIVE_LAYOUT_EX:
        return answerDriveLayout(sizeBytes, outBuffer, outSize, bytesReturned);
      case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS:
      case IOCTL_STORAGE_GET_DEVICE_NUMBER:
        return answerDevicePlaceQuery(code, sysfsDevice(), sizeBytes, outBuffer, outSize, bytesReturned);
      case IOCTL_DISK_UPDATE_PROPERTIES:
        return reloadPartitionTable();
      default:
        // What Windows answers for a control code the device does not know.
        return ERROR_INVALID_FUNCTION;
    }
  }

  DWORD answerDriveGeometry(std::uint64_t sizeBytes, void* outBuffer, DWORD outSize, DWORD& bytesReturned) {
    DWORD bytesPerSector = 0;
    DWORD error = reportedSectorSize(sizeBytes, bytesPerSector);
    return error != ERROR_SUCCESS
               ? error
               : detail::fillDriveGeometryEx(bytesPerSector, sizeBytes, outBuffer, outSize, bytesReturned);
  }

  DWORD answerDriveLayout(std::uint64_t sizeBytes, void* outBuffer, DWORD outSize, DWORD& bytesReturned) {
    DWORD bytesPerSector = 0;
    DWORD error = reportedSectorSize(sizeBytes, bytesPerSector);
    if (error != ERROR_SUCCESS) {
      return error;
    }
    DriveLayout layout;
    {
      std::unique_lock<std::mutex> unbuffered = keepUnbuffered();
      error = readDriveLayout(descriptor, sysfsDevice(), bytesPerSector, sizeBytes, layout);
    }
    return error != ERROR_SUCCESS ? error : fillDriveLayoutEx(layout, outBuffer, outSize, bytesReturned);
  }

  // BLKRRPART on the whole disk the device belongs to.
  DWORD reloadPartitionTable() {
    dev_t wholeDisk = sysfsDevice().wholeDisk();
    UniqueFd wholeFd;
    if (wholeDisk != descriptor.blockDevice) {
      std::string path;
      DWORD error = blockDevicePath(wholeDisk, path);
      if (error != ERROR_SUCCESS) {
        return error;
      }
      wholeFd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      if (!wholeFd.isOpen()) {
        return lastErrno();
      }
    }
    int diskFd = wholeFd.isOpen() ? wholeFd.get() : descriptor.fd;
    // The kernel re-reads the table through the disk's cache, which may still hold the sectors as they were before
    // another path (the image file behind a loop device) rewrote them; written-back and dropped first, the reload
    // reads what is on the medium. Failing that, the reload still runs on the cached sectors.
    ::ioctl(diskFd, BLKFLSBUF, 0);
    if (::ioctl(diskFd, BLKRRPART) == 0) {
      return ERROR_SUCCESS;
    }
    // A disk whose partitions the kernel does not scan (a loop device without partition scanning) cannot reload.
    return errno == EINVAL ? ERROR_INVALID_FUNCTION : lastErrno();
  }

  UniqueFd owner;
  const OpenDescriptor descriptor;
  std::mutex directFlagMutex;
  // Set once, under the mutex; never changed after.
  std::mutex sysfsMutex;
  SysfsDevice sysfs;
  DWORD transferGranule;
  // A regular file's; a block device's size and sectors are always asked of the device.
  OpenedFileFacts openedFacts;
  image::ImageSectorSize imageSectorSize;
};

int openFlags(const detail::OpenRequest& request) {
  bool reads = (request.desiredAccess & GENERIC_READ) != 0;
  bool writes = (request.desiredAccess & GENERIC_WRITE) != 0;
  // Access 0 opens for device queries only; the handle refuses reads and writes itself.
  int flags = O_CLOEXEC | (writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (request.creationDisposition) {
    case CREATE_NEW:
      return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
      return flags | O_CREAT | O_TRUNC;
    case OPEN_ALWAYS:
      return flags | O_CREAT;
    case TRUNCATE_EXISTING:
      return flags | O_TRUNC;
    default:
      return flags;
  }
}

// A handle with desired access 0 asks the device only what Windows answers without any access right to it.
bool asksForNoAccess(const detail::OpenRequest& request) {
  return (request.desiredAccess & (GENERIC_READ | GENERIC_WRITE)) == 0;
}

bool isAccessRefused(int openErrno) { return openErrno == EACCES || openErrno == EPERM; }

// Windows tells a missing directory on the way apart from a missing file; open(2) says ENOENT for both.
DWORD missingFileError(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    return detail::noteHostErrno(ERROR_FILE_NOT_FOUND, ENOENT);
  }
  struct stat info;
  bool inDirectory = ::stat(path.substr(0, slash).c_str(), &info) == 0;
  return detail::noteHostErrno(inDirectory ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND, ENOENT);
}

// What a Windows path names on the host: the node of a physical drive or a volume, else the path itself.
struct HostTarget {
  std::string path;
  // A physical drive or volume name must open the block device of that number.
  bool namedDevice = false;
  dev_t device = 0;
};

DWORD resolvePath(const std::u16string& widePath, std::string path, HostTarget& target) {
  std::uint32_t driveNumber = 0;
  bool hasTrailingBackslash = false;
  if (parsePhysicalDrivePath(path, driveNumber)) {
    target.namedDevice = true;
    target.device = deviceOfPhysicalDrive(driveNumber);
    return wholeDiskPath(target.device, target.path);
  }
  // The volume name with its trailing backslash names the volume's root directory, not its device.
  if (parseVolumeName(widePath, target.device, hasTrailingBackslash) && !hasTrailingBackslash) {
    target.namedDevice = true;
    return blockDevicePath(target.device, target.path);
  }
  target.path = std::move(path);
  return ERROR_SUCCESS;
}

bool isUnbuffered(const detail::OpenRequest& request) {
  return (request.flagsAndAttributes & FILE_FLAG_NO_BUFFERING) != 0;
}

// A block device's logical sector size, and its status flags set for the request: blocking again, and O_DIRECT for
// unbuffered I/O. The only status flag the open set is O_NONBLOCK, so the new flags need no F_GETFL.
DWORD prepareBlockDevice(int fd, const detail::OpenRequest& request, DWORD& sectorSize) {
  int logicalSectorSize = 0;
  if (::ioctl(fd, BLKSSZGET, &logicalSectorSize) != 0) {
    return lastErrno();
  }
  if (logicalSectorSize <= 0) {
    return ERROR_NOT_READY;
  }
  sectorSize = static_cast<DWORD>(logicalSectorSize);
  int statusFlags = isUnbuffered(request) ? O_DIRECT : 0;
  return ::fcntl(fd, F_SETFL, statusFlags) == 0 ? ERROR_SUCCESS : lastErrno();
}

DWORD describeOpened(UniqueFd fd, const detail::OpenRequest& request, const HostTarget& target,
                     std::unique_ptr<detail::Device>& device) {
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) {
    return lastErrno();
  }
  if (S_ISDIR(info.st_mode)) {
    return detail::noteHostErrno(ERROR_ACCESS_DENIED, EISDIR);
  }
  bool isBlockDevice = S_ISBLK(info.st_mode);
  // FIFOs, sockets and character devices are no disks: reading one could block for ever.
  if (!isBlockDevice && !S_ISREG(info.st_mode)) {
    return detail::noteHostErrno(ERROR_NOT_SUPPORTED, EOPNOTSUPP);
  }
  // The node under /dev must be the device sysfs named, not whatever took its name.
  if (target.namedDevice && (!isBlockDevice || info.st_rdev != target.device)) {
    return detail::noteHostErrno(ERROR_FILE_NOT_FOUND, ENXIO);
  }
  DWORD sectorSize = kFileTransferGranule;
  // O_NONBLOCK has no effect on regular files, so a file keeps it and the open costs no fcntl.
  if (isBlockDevice) {
    DWORD error = prepareBlockDevice(fd.get(), request, sectorSize);
    if (error != ERROR_SUCCESS) {
      return error;
    }
  }
  OpenDescriptor opened{fd.get(), isBlockDevice ? info.st_rdev : 0,
                        (openFlags(request) & O_ACCMODE) == O_WRONLY, isBlockDevice && isUnbuffered(request)};
  device.reset(new HostDevice(std::move(fd), opened, sectorSize, static_cast<std::uint64_t>(info.st_size)));
  return ERROR_SUCCESS;
}

DWORD openOnHost(const std::u16string& path, const detail::OpenRequest& request,
                 std::unique_ptr<detail::Device>& device) {
  std::string utf8Path;
  if (!detail::utf16ToUtf8(path, utf8Path)) {
    return ERROR_INVALID_NAME;
  }
  HostTarget target;
  DWORD error = resolvePath(path, std::move(utf8Path), target);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  // Non-blocking, so that opening a FIFO cannot hang the caller; a block device is made blocking once it is known.
  UniqueFd fd(::open(target.path.c_str(), openFlags(request) | O_NONBLOCK, 0666));
  if (!fd.isOpen() && isAccessRefused(errno) && asksForNoAccess(request)) {
    return openQueryDevice(target.path, target.device, lastErrno(), device);
  }
  if (!fd.isOpen()) {
    return errno == ENOENT ? missingFileError(target.path) : lastErrno();
  }
  return describeOpened(std::move(fd), request, target, device);
}

}  // namespace
}  // namespace host

namespace detail {

DWORD openHostDevice(const std::u16string& path, const OpenRequest& request, std::unique_ptr<Device>& device) {
  // Called as a system call: nothing may leave it, and the descriptor's owner closes it on every path.
  return errorCodeWithoutThrowing([&] { return host::openOnHost(path, request, device); });
}

}  // namespace detail
}  // namespace quarn_winapi
