// The host backend: regular files and block devices opened with open(2), read with pread, asked with ioctl.
#include "device.h"
#include "disk_geometry.h"
#include "linux/drive_names.h"
#include "linux/errno_codes.h"
#include "wide_text.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn_winapi {
namespace host {
namespace {

// Windows demands sector-sized unbuffered transfers on files too; 512 is the sector of the disks files live on.
constexpr DWORD kFileSectorSize = 512;

DWORD lastErrno() { return win32ErrorFromErrno(errno); }

class HostDevice : public detail::Device {
 public:
  HostDevice(int openFd, bool isBlockDevice, DWORD logicalSectorSize)
      : fd(openFd), blockDevice(isBlockDevice), sectorSize(logicalSectorSize) {}
  HostDevice(const HostDevice&) = delete;
  HostDevice& operator=(const HostDevice&) = delete;
  ~HostDevice() override { ::close(fd); }

  DWORD readAt(std::uint64_t offset, void* buffer, DWORD size, DWORD& bytesRead) override {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (bytesRead < size) {
      ssize_t got = ::pread(fd, bytes + bytesRead, size - bytesRead, static_cast<off_t>(offset + bytesRead));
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
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (bytesWritten < size) {
      ssize_t put =
          ::pwrite(fd, bytes + bytesWritten, size - bytesWritten, static_cast<off_t>(offset + bytesWritten));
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

  DWORD getSize(std::uint64_t& bytes) override {
    if (blockDevice) {
      return ::ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? ERROR_SUCCESS : lastErrno();
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      return lastErrno();
    }
    bytes = static_cast<std::uint64_t>(info.st_size);
    return ERROR_SUCCESS;
  }

  DWORD control(DWORD code, const void* /*inBuffer*/, DWORD /*inSize*/, void* outBuffer, DWORD outSize,
                DWORD& bytesReturned) override {
    if (code != IOCTL_DISK_GET_DRIVE_GEOMETRY_EX) {
      // What Windows answers for a control code the device does not know.
      return ERROR_INVALID_FUNCTION;
    }
    std::uint64_t sizeBytes = 0;
    DWORD error = getSize(sizeBytes);
    if (error != ERROR_SUCCESS) {
      return error;
    }
    return detail::fillDriveGeometryEx(sectorSize, sizeBytes, outBuffer, outSize, bytesReturned);
  }

  DWORD getSectorSize() const override { return sectorSize; }

 private:
  int fd;
  bool blockDevice;
  DWORD sectorSize;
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

// Windows tells a missing directory on the way apart from a missing file; open(2) says ENOENT for both.
DWORD missingFileError(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    return ERROR_FILE_NOT_FOUND;
  }
  struct stat info;
  return ::stat(path.substr(0, slash).c_str(), &info) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// What a Windows path names on the host: a physical drive's device node, else the path itself.
struct HostTarget {
  std::string path;
  bool physicalDrive = false;
  dev_t device = 0;
};

DWORD resolvePath(const std::string& path, HostTarget& target) {
  std::uint32_t driveNumber = 0;
  if (!parsePhysicalDrivePath(path, driveNumber)) {
    target.path = path;
    return ERROR_SUCCESS;
  }
  target.physicalDrive = true;
  target.device = deviceOfPhysicalDrive(driveNumber);
  return wholeDiskPath(target.device, target.path);
}

DWORD describeOpened(int fd, const detail::OpenRequest& request, const HostTarget& target,
                     std::unique_ptr<detail::Device>& device) {
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    return lastErrno();
  }
  if (S_ISDIR(info.st_mode)) {
    return ERROR_ACCESS_DENIED;
  }
  bool isBlockDevice = S_ISBLK(info.st_mode);
  // The node under /dev must be the disk sysfs named, not whatever took its name.
  if (target.physicalDrive && (!isBlockDevice || info.st_rdev != target.device)) {
    return ERROR_FILE_NOT_FOUND;
  }
  DWORD sectorSize = kFileSectorSize;
  if (isBlockDevice) {
    int logicalSectorSize = 0;
    if (::ioctl(fd, BLKSSZGET, &logicalSectorSize) != 0) {
      return lastErrno();
    }
    sectorSize = static_cast<DWORD>(logicalSectorSize);
    if ((request.flagsAndAttributes & FILE_FLAG_NO_BUFFERING) != 0 &&
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_DIRECT) != 0) {
      return lastErrno();
    }
  }
  device.reset(new HostDevice(fd, isBlockDevice, sectorSize));
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace host

namespace detail {

DWORD openHostDevice(const std::u16string& path, const OpenRequest& request, std::unique_ptr<Device>& device) {
  std::string utf8Path;
  if (!utf16ToUtf8(path, utf8Path)) {
    return ERROR_INVALID_NAME;
  }
  host::HostTarget target;
  DWORD error = host::resolvePath(utf8Path, target);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  int fd = ::open(target.path.c_str(), host::openFlags(request), 0666);
  if (fd < 0) {
    return errno == ENOENT ? host::missingFileError(target.path) : host::lastErrno();
  }
  error = host::describeOpened(fd, request, target, device);
  if (error != ERROR_SUCCESS) {
    ::close(fd);
  }
  return error;
}

}  // namespace detail
}  // namespace quarn_winapi
