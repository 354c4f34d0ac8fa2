// The Windows backend's files and devices: a handle of the system's own behind each of this layer's handles.
// Device handles pass their control codes to the system; a regular file (a disk image) is answered from its own
// bytes, as on Linux, since Windows refuses disk control codes on a file.
#define WINAPI_NAMESPACE_ONLY
#include "device.h"
#include "device_control_answers.h"
#include "disk_geometry.h"
#include "image/drive_layout.h"
#include "image/image_sector_size.h"
#include "windows/device_paths.h"
#include "windows/file_sectors.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <memory>

namespace quarn_winapi {
namespace host {
namespace {

// The granule where the system names no sector size for a file's volume: the smallest any disk has.
constexpr DWORD kSmallestSectorBytes = 512;

// Windows demands unbuffered transfers on a file in whole logical sectors of the volume it lives on: 4096 bytes
// on a 4Kn disk, where 512-byte ones fail. The handle's storage information names that size; a system too old
// for it answers through the free-space query of the file's volume.
DWORD fileTransferGranule(::HANDLE handle, const WideString& path) {
  ::FILE_STORAGE_INFO storage{};
  if (::GetFileInformationByHandleEx(handle, ::FileStorageInfo, &storage, sizeof(storage)) &&
      storage.LogicalBytesPerSector != 0) {
    return storage.LogicalBytesPerSector;
  }
  WCHAR volumeRoot[MAX_PATH + 1] = {};
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  if (::GetVolumePathNameW(path.c_str(), volumeRoot, MAX_PATH + 1) &&
      ::GetDiskFreeSpaceW(volumeRoot, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters) &&
      bytesPerSector != 0) {
    return bytesPerSector;
  }
  return kSmallestSectorBytes;
}

::OVERLAPPED at(std::uint64_t offset) {
  ::OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

class SystemDevice : public detail::Device {
 public:
  SystemDevice(::HANDLE openHandle, const WideString& openedPath)
      : handle(openHandle),
        path(openedPath),
        isDevice(isDeviceNamespacePath(openedPath)),
        fileGranule(isDevice ? 0 : fileTransferGranule(openHandle, openedPath)) {}
  SystemDevice(const SystemDevice&) = delete;
  SystemDevice& operator=(const SystemDevice&) = delete;
  ~SystemDevice() override { ::CloseHandle(handle); }

  DWORD readAt(std::uint64_t offset, void* buffer, DWORD size, DWORD& bytesRead) override {
    ::OVERLAPPED place = at(offset);
    if (::ReadFile(handle, buffer, size, &bytesRead, &place)) {
      return ERROR_SUCCESS;
    }
    // A read at or past the end of a file: no bytes, as this layer's ReadFile promises.
    DWORD error = ::GetLastError();
    return error == ERROR_HANDLE_EOF ? ERROR_SUCCESS : error;
  }

  DWORD writeAt(std::uint64_t offset, const void* buffer, DWORD size, DWORD& bytesWritten) override {
    ::OVERLAPPED place = at(offset);
    return ::WriteFile(handle, buffer, size, &bytesWritten, &place) ? ERROR_SUCCESS : ::GetLastError();
  }

  DWORD flush() override { return ::FlushFileBuffers(handle) ? ERROR_SUCCESS : ::GetLastError(); }

  DWORD getSize(std::uint64_t& bytes) override {
    if (isDevice) {
      return deviceLength(bytes);
    }
    ::LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
      return ::GetLastError();
    }
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return ERROR_SUCCESS;
  }

  DWORD control(DWORD code, const void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                DWORD& bytesReturned) override {
    if (isDevice) {
      return ::DeviceIoControl(handle, code, const_cast<void*>(inBuffer), inSize, outBuffer, outSize,
                               &bytesReturned, nullptr)
                 ? ERROR_SUCCESS
                 : ::GetLastError();
    }
    return answerForFile(code, inBuffer, inSize, outBuffer, outSize, bytesReturned);
  }

  DWORD getTransferGranule() const override { return isDevice ? deviceSectorSize() : fileGranule; }

 private:
  // A file answers the geometry from its size and the sector size its own sectors show, its length from its size,
  // the layout from its sectors, and its transfer granule as the access alignment; the codes about disks and volumes find no disk
  // behind it.
  DWORD answerForFile(DWORD code, const void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                      DWORD& bytesReturned) {
    if (code == IOCTL_STORAGE_QUERY_PROPERTY) {
      return detail::fillAccessAlignment(fileGranule, inBuffer, inSize, outBuffer, outSize, bytesReturned);
    }
    if (code != IOCTL_DISK_GET_DRIVE_GEOMETRY_EX && code != IOCTL_DISK_GET_DRIVE_LAYOUT_EX &&
        code != IOCTL_DISK_GET_LENGTH_INFO) {
      return ERROR_INVALID_FUNCTION;
    }
    std::uint64_t sizeBytes = 0;
    DWORD error = getSize(sizeBytes);
    if (error == ERROR_SUCCESS && code == IOCTL_DISK_GET_LENGTH_INFO) {
      return detail::fillLengthInfo(sizeBytes, outBuffer, outSize, bytesReturned);
    }
    DWORD bytesPerSector = 0;
    if (error == ERROR_SUCCESS) {
      error = imageSectorSize.get([&](DWORD& found) { return findSectorSize(sizeBytes, found); }, bytesPerSector);
    }
    if (error != ERROR_SUCCESS) {
      return error;
    }
    if (code == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX) {
      return detail::fillDriveGeometryEx(bytesPerSector, sizeBytes, outBuffer, outSize, bytesReturned);
    }
    FileSectors sectors(path, bytesPerSector, sizeBytes);
    if (sectors.getOpenError() != ERROR_SUCCESS) {
      return sectors.getOpenError();
    }
    return image::fillDriveLayoutEx(image::parseDriveLayout(sectors), outBuffer, outSize, bytesReturned);
  }

  // The image's sector size from its sectors, read through a handle of their own.
  DWORD findSectorSize(std::uint64_t sizeBytes, DWORD& sectorSize) const {
    FileSectors sectors(path, image::kImageSectorBytes, sizeBytes);
    if (sectors.getOpenError() != ERROR_SUCCESS) {
      return sectors.getOpenError();
    }
    image::ImageHead head;
    sectorSize = image::findImageSectorSize(sectors, head);
    return ERROR_SUCCESS;
  }

  // The length information needs read access, and not every system answers it (Wine does not): a handle opened
  // for queries only learns the length from the partition information (the whole disk is its partition 0), which
  // needs none, and failing that from the geometry, a disk's length.
  DWORD deviceLength(std::uint64_t& bytes) const {
    ::GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (::DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof(length), &returned,
                          nullptr)) {
      return nonNegativeBytes(length.Length.QuadPart, bytes);
    }
    ::PARTITION_INFORMATION_EX partition{};
    if (::DeviceIoControl(handle, IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &partition, sizeof(partition),
                          &returned, nullptr)) {
      return nonNegativeBytes(partition.PartitionLength.QuadPart, bytes);
    }
    ::DISK_GEOMETRY_EX geometry{};
    if (::DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof(geometry),
                          &returned, nullptr)) {
      return nonNegativeBytes(geometry.DiskSize.QuadPart, bytes);
    }
    return ::GetLastError();
  }

  static DWORD nonNegativeBytes(LONGLONG length, std::uint64_t& bytes) {
    if (length < 0) {
      return ERROR_INVALID_DATA;
    }
    bytes = static_cast<std::uint64_t>(length);
    return ERROR_SUCCESS;
  }

  // The logical sector size the system reports for the device, 0 when it reports none.
  DWORD deviceSectorSize() const {
    ::DISK_GEOMETRY_EX geometry{};
    DWORD returned = 0;
    if (!::DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof(geometry),
                           &returned, nullptr)) {
      return 0;
    }
    return geometry.Geometry.BytesPerSector;
  }

  const ::HANDLE handle;
  const WideString path;
  const bool isDevice;
  // The unbuffered granule of a file, 0 for a device, which reports its own.
  const DWORD fileGranule;
  image::ImageSectorSize imageSectorSize;
};

}  // namespace
}  // namespace host

namespace detail {

// An exception (exhausted memory) leaves through CreateFileW's barrier, which makes it the last error.
DWORD openHostDevice(const WideString& path, const OpenRequest& request, std::unique_ptr<Device>& device) {
  ::HANDLE opened = ::CreateFileW(path.c_str(), request.desiredAccess, request.shareMode, nullptr,
                                  request.creationDisposition, request.flagsAndAttributes, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    return ::GetLastError();
  }
  try {
    device.reset(new host::SystemDevice(opened, path));
  } catch (...) {
    ::CloseHandle(opened);
    throw;
  }
  return ERROR_SUCCESS;
}

}  // namespace detail
}  // namespace quarn_winapi
