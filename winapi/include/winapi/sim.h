// Simulated disks: image bytes under a path, opened through CreateFileW like a host disk, with failures injected
// per call. Tests use them for what a host cannot show on demand: a failing control call, a device without a
// sector size, a read error in the middle of a disk. Production code never registers one, so the host answers.
#pragma once

#include <winapi/winapi.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quarn_winapi {
namespace sim {

// The calls a fault can hit.
enum class Call { Open, Read, Write, DeviceIoControl };

// One injected failure: the call fails with errorCode and changes nothing.
struct Fault {
  Call call;
  DWORD errorCode;
  // DeviceIoControl only: the control code that fails; other codes still work.
  DWORD ioControlCode;
  // Read and Write only: a transfer that touches a byte in [firstByte, endByte) fails whole.
  std::uint64_t firstByte;
  std::uint64_t endByte;

  static Fault onOpen(DWORD errorCode) { return Fault{Call::Open, errorCode, 0, 0, kAllBytes}; }
  static Fault onRead(DWORD errorCode, std::uint64_t firstByte = 0, std::uint64_t endByte = kAllBytes) {
    return Fault{Call::Read, errorCode, 0, firstByte, endByte};
  }
  static Fault onWrite(DWORD errorCode, std::uint64_t firstByte = 0, std::uint64_t endByte = kAllBytes) {
    return Fault{Call::Write, errorCode, 0, firstByte, endByte};
  }
  static Fault onDeviceIoControl(DWORD ioControlCode, DWORD errorCode) {
    return Fault{Call::DeviceIoControl, errorCode, ioControlCode, 0, kAllBytes};
  }

  static constexpr std::uint64_t kAllBytes = std::numeric_limits<std::uint64_t>::max();
};

// A fixed disk: its bytes are the image (its size is the disk's size), in sectors of bytesPerSector bytes, which
// is also the granule of unbuffered transfers (none when 0). Writes change the image; the disk does not grow.
struct Disk {
  std::vector<unsigned char> image;
  DWORD bytesPerSector = 512;
  std::vector<Fault> faults;
};

// Makes CreateFileW(path) open the disk from now on, in place of any host file or disk of that name and of any
// disk registered there before. Paths match without regard to ASCII case, as Windows device names do.
WINAPI_EXPORT void registerDisk(const std::u16string& path, const Disk& disk);
// Gives the path back to the host. Handles open on the disk keep working until they are closed.
WINAPI_EXPORT void unregisterDisk(const std::u16string& path);

// A disk registered for the lifetime of the object.
class ScopedDisk {
 public:
  ScopedDisk(std::u16string diskPath, const Disk& disk) : path(std::move(diskPath)) { registerDisk(path, disk); }
  ScopedDisk(const ScopedDisk&) = delete;
  ScopedDisk& operator=(const ScopedDisk&) = delete;
  ~ScopedDisk() { unregisterDisk(path); }

  const std::u16string& getPath() const { return path; }

 private:
  std::u16string path;
};

}  // namespace sim
}  // namespace quarn_winapi
