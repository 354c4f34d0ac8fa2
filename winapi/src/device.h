// The device object behind a HANDLE, and the backends that open one: simulated disks first, then the host.
#pragma once

#include <winapi/winapi.h>

#include <cstdint>
#include <memory>
#include <string>

namespace quarn_winapi {
namespace detail {

// What a handle does to its file or disk. Every operation returns ERROR_SUCCESS or the Win32 code of the failure;
// the handle's position, access and alignment rules are kept by the caller (handles.cpp).
class Device {
 public:
  virtual ~Device() = default;
  // Up to size bytes at offset; fewer only where the file or device ends.
  virtual DWORD readAt(std::uint64_t offset, void* buffer, DWORD size, DWORD& bytesRead) = 0;
  virtual DWORD writeAt(std::uint64_t offset, const void* buffer, DWORD size, DWORD& bytesWritten) = 0;
  // What was written reaches the file or the disk itself, past every cache of the host.
  virtual DWORD flush() = 0;
  virtual DWORD getSize(std::uint64_t& bytes) = 0;
  virtual DWORD control(DWORD code, const void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                        DWORD& bytesReturned) = 0;
  // The granule of unbuffered transfers (0 when the device reports none): a block device's logical sector size; a
  // file's is what the host demands of unbuffered file I/O (512 on Linux, its volume's logical sector size on
  // Windows), whatever sector size the image's own sectors show.
  virtual DWORD getTransferGranule() const = 0;
};

// CreateFileW's arguments, checked already.
struct OpenRequest {
  DWORD desiredAccess;
  DWORD shareMode;
  DWORD creationDisposition;
  DWORD flagsAndAttributes;
};

// Opens the simulated disk registered under path. False when none is registered there; otherwise true, with the
// device or the error in error.
bool openSimulatedDevice(const WideString& path, const OpenRequest& request, std::unique_ptr<Device>& device,
                         DWORD& error);
// Whether a simulated disk is registered under path, which then names no host device.
bool isSimulatedDevice(const WideString& path);
// Opens path on the host; returns ERROR_SUCCESS or the error.
DWORD openHostDevice(const WideString& path, const OpenRequest& request, std::unique_ptr<Device>& device);
// The host's own path of the device that a volume name or a physical drive path opens ("/dev/loop1"); empty for any
// other name, and for one that opens no device.
std::string hostDevicePathOf(const WideString& name);

}  // namespace detail
}  // namespace quarn_winapi
