// The query-only block device: geometry, volume extents and device number from sysfs; reads, writes, the drive
// layout and the reload need access to the device, which this handle has not.
#include "linux/query_device.h"

#include "call_barrier.h"
#include "device_control_answers.h"
#include "disk_geometry.h"
#include "linux/block_devices.h"
#include "linux/unique_fd.h"
#include "linux/volume_extents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace quarn_winapi {
namespace host {
namespace {

class QueryDevice : public detail::Device {
 public:
  QueryDevice(UniqueFd pathFd, dev_t deviceNumber)
      : owner(std::move(pathFd)), blockDevice(deviceNumber), sectorSize(logicalSectorSizeOf(deviceNumber)) {}

  DWORD readAt(std::uint64_t, void*, DWORD, DWORD&) override { return ERROR_ACCESS_DENIED; }
  DWORD writeAt(std::uint64_t, const void*, DWORD, DWORD&) override { return ERROR_ACCESS_DENIED; }
  DWORD flush() override { return ERROR_ACCESS_DENIED; }

  DWORD getSize(std::uint64_t& bytes) override {
    return readSizeBytes(blockDevice, bytes) ? ERROR_SUCCESS : ERROR_NOT_READY;
  }

  DWORD control(DWORD code, const void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                DWORD& bytesReturned) override {
    return detail::errorCodeWithoutThrowing([&] {
      return code == IOCTL_STORAGE_QUERY_PROPERTY
                 ? detail::fillAccessAlignment(sectorSize, inBuffer, inSize, outBuffer, outSize, bytesReturned)
                 : answerControl(code, outBuffer, outSize, bytesReturned);
    });
  }

  DWORD getTransferGranule() const override { return sectorSize; }

 private:
  DWORD answerControl(DWORD code, void* outBuffer, DWORD outSize, DWORD& bytesReturned) {
    switch (code) {
      case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
      case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS:
      case IOCTL_STORAGE_GET_DEVICE_NUMBER:
        return answerFromSysfs(code, outBuffer, outSize, bytesReturned);
      // The host reads the layout from the disk, and reloads it through the device: both need access to it.
      case IOCTL_DISK_GET_DRIVE_LAYOUT_EX:
      case IOCTL_DISK_UPDATE_PROPERTIES:
        return ERROR_ACCESS_DENIED;
      default:
        return ERROR_INVALID_FUNCTION;
    }
  }

  DWORD answerFromSysfs(DWORD code, void* outBuffer, DWORD outSize, DWORD& bytesReturned) {
    std::uint64_t sizeBytes = 0;
    if (!readSizeBytes(blockDevice, sizeBytes)) {
      return ERROR_NOT_READY;
    }
    return code == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX
               ? detail::fillDriveGeometryEx(sectorSize, sizeBytes, outBuffer, outSize, bytesReturned)
               : answerDevicePlaceQuery(code, lookUpSysfsDevice(blockDevice), sizeBytes, outBuffer, outSize,
                                        bytesReturned);
  }

  // Held open so that the node stays the device the handle was opened on.
  UniqueFd owner;
  dev_t blockDevice;
  DWORD sectorSize;
};

}  // namespace

DWORD openQueryDevice(const std::string& path, dev_t expectedDevice, DWORD refusedError,
                      std::unique_ptr<detail::Device>& device) {
  UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat info;
  if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISBLK(info.st_mode)) {
    return refusedError;
  }
  if (expectedDevice != 0 && info.st_rdev != expectedDevice) {
    return ERROR_FILE_NOT_FOUND;
  }
  device.reset(new QueryDevice(std::move(fd), info.st_rdev));
  return ERROR_SUCCESS;
}

}  // namespace host
}  // namespace quarn_winapi
