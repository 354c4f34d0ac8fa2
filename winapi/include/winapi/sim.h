// Simulated disks and volumes: image bytes under a path, opened through CreateFileW like a host disk, with a drive
// layout, volumes with their information and extents, drive roots, and failures injected per call. Tests use them
// for what a host cannot show on demand: a failing control call, a device without a sector size, a read error in
// the middle of a disk, a volume spanning two drives. Production code never registers one, so the host answers.
#pragma once

#include <winapi/winapi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// What IOCTL_STORAGE_GET_DEVICE_NUMBER answers for a disk that has no number (ERROR_INVALID_FUNCTION).
constexpr DWORD kNoDeviceNumber = std::numeric_limits<DWORD>::max();

// A fixed disk: its bytes are the image (its size is the disk's size), in sectors of bytesPerSector bytes, which
// is also the granule of unbuffered transfers (none when 0). Writes change the image; the disk does not grow.
struct Disk {
  std::vector<unsigned char> image;
  DWORD bytesPerSector = 512;
  // Set, every transfer must keep to bytesPerSector in its position, size and buffer address, buffered or not
  // (ERROR_INVALID_PARAMETER), as Windows demands of disks and volumes; else only unbuffered ones must.
  bool refusesUnalignedTransfers = false;
  // The size the geometry reports, where it is not the image's (0): on a volume's device Windows reports the
  // whole disk's. IOCTL_DISK_GET_LENGTH_INFO answers the image's size.
  std::uint64_t geometryDiskBytes = 0;
  std::vector<Fault> faults;
  // The bytes IOCTL_DISK_GET_DRIVE_LAYOUT_EX answers, as they stand (makeDriveLayout builds them; a test may hand
  // in any bytes): ERROR_INSUFFICIENT_BUFFER when the caller's buffer is shorter, ERROR_INVALID_FUNCTION when
  // empty.
  std::vector<unsigned char> driveLayout;
  // What IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS answers on a volume's device, in this order: ERROR_INVALID_PARAMETER
  // below 32 bytes (a VOLUME_DISK_EXTENTS with one extent); ERROR_MORE_DATA with NumberOfDiskExtents and the first
  // extent filled (32 bytes returned) when the caller's buffer holds fewer than all; ERROR_INVALID_FUNCTION when
  // empty.
  std::vector<DISK_EXTENT> volumeExtents;
  // IOCTL_STORAGE_GET_DEVICE_NUMBER: a disk of type FILE_DEVICE_DISK with this number, and the partition of it
  // that the path opens (0: the whole disk).
  DWORD deviceNumber = kNoDeviceNumber;
  DWORD partitionNumber = 0;
};

// A DRIVE_LAYOUT_INFORMATION_EX of the header's style and style fields, followed by the entries; PartitionCount
// is the number of entries.
inline std::vector<unsigned char> makeDriveLayout(const DRIVE_LAYOUT_INFORMATION_EX& header,
                                                  const std::vector<PARTITION_INFORMATION_EX>& entries) {
  constexpr std::size_t kHeaderBytes = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
  std::vector<unsigned char> bytes(kHeaderBytes + entries.size() * sizeof(PARTITION_INFORMATION_EX));
  DRIVE_LAYOUT_INFORMATION_EX counted = header;
  counted.PartitionCount = static_cast<DWORD>(entries.size());
  std::memcpy(bytes.data(), &counted, kHeaderBytes);
  if (!entries.empty()) {
    std::memcpy(bytes.data() + kHeaderBytes, entries.data(), entries.size() * sizeof(PARTITION_INFORMATION_EX));
  }
  return bytes;
}

// Makes CreateFileW(path) open the disk from now on, in place of any host file or disk of that name and of any
// disk registered there before. Paths match without regard to ASCII case, as Windows device names do.
WINAPI_EXPORT void registerDisk(const WideString& path, const Disk& disk);
// Gives the path back to the host. Handles open on the disk keep working until they are closed.
WINAPI_EXPORT void unregisterDisk(const WideString& path);

// A disk registered for the lifetime of the object.
class ScopedDisk {
 public:
  ScopedDisk(WideString diskPath, const Disk& disk) : path(std::move(diskPath)) { registerDisk(path, disk); }
  ScopedDisk(const ScopedDisk&) = delete;
  ScopedDisk& operator=(const ScopedDisk&) = delete;
  ~ScopedDisk() { unregisterDisk(path); }

  const WideString& getPath() const { return path; }

 private:
  WideString path;
};

// How often IOCTL_DISK_UPDATE_PROPERTIES has succeeded on the disk registered under path since it was registered
// (0 when none is). Like every code this layer answers, it needs no access right, so any handle may ask.
WINAPI_EXPORT std::size_t getReloadCount(const WideString& path);
// How often CreateFileW has opened the disk registered under path since it was registered (0 when none is).
WINAPI_EXPORT std::size_t getOpenCount(const WideString& path);

// What a volume fault hits: the piece of volume information that the call asking for it fails to give.
// GetVolumeInformationW fails when any output it is asked for is hit; GetVolumePathNamesForVolumeNameW by
// MountPoints, GetDiskFreeSpaceW and GetDiskFreeSpaceExW by FreeSpace.
enum class VolumeQuery { Label, FileSystem, SerialNumber, MountPoints, FreeSpace };

struct VolumeFault {
  VolumeQuery query;
  DWORD errorCode;
};

// A mounted volume. Its name is "\\?\Volume{...}\"; the name without its trailing backslash opens device (its
// bytes are the volume's bytes, its volumeExtents where the volume lies on the disks), which is registered as a
// simulated disk while the volume is. The name, any mount point and any drive root that names the volume serve as
// its root path in the volume calls, with or without the trailing separator and without regard to ASCII case.
struct Volume {
  WideString name;
  Disk device;
  WideString fileSystem;
  WideString label;
  DWORD serialNumber = 0;
  // What GetVolumePathNamesForVolumeNameW lists, drive roots among them if the volume is to show them; each ends
  // in a separator.
  std::vector<WideString> mountPoints;
  DWORD maximumComponentLength = 255;
  DWORD fileSystemFlags = 0;
  DWORD sectorsPerCluster = 8;
  DWORD bytesPerSector = 512;
  DWORD totalClusters = 0;
  DWORD freeClusters = 0;
  ULONGLONG totalBytes = 0;
  ULONGLONG freeBytes = 0;
  std::vector<VolumeFault> faults;
};

// A drive root ("X:\\") of a drive type (DRIVE_FIXED, ...), on the volume of that name. Without a volume (empty
// name, or one not registered) the root is like a drive without its medium: the calls that need the volume fail
// with ERROR_NOT_READY. A volume's own name and mount points have the type of a drive root on it, else DRIVE_FIXED.
struct DriveRoot {
  WideString root;
  UINT driveType;
  WideString volumeName;
};

// While any simulated volume or drive root is registered, the volume enumeration (FindFirstVolumeW) and the drive
// roots (GetLogicalDriveStringsW) list the simulated ones only, in the order of registration; otherwise the
// host's. Registering again under the same name or root replaces, in place.
WINAPI_EXPORT void registerVolume(const Volume& volume);
WINAPI_EXPORT void unregisterVolume(const WideString& name);
WINAPI_EXPORT void registerDriveRoot(const DriveRoot& root);
WINAPI_EXPORT void unregisterDriveRoot(const WideString& root);

// Failures of the calls that concern no one disk or volume, whichever backend lists the volumes and roots;
// ERROR_SUCCESS clears the fault. A failing FindNextVolumeW does not move on.
enum class SystemCall { FindFirstVolume, FindNextVolume, LogicalDriveStrings };
WINAPI_EXPORT void setSystemFault(SystemCall call, DWORD errorCode);

class ScopedVolume {
 public:
  explicit ScopedVolume(const Volume& volume) : name(volume.name) { registerVolume(volume); }
  ScopedVolume(const ScopedVolume&) = delete;
  ScopedVolume& operator=(const ScopedVolume&) = delete;
  ~ScopedVolume() { unregisterVolume(name); }

 private:
  WideString name;
};

class ScopedDriveRoot {
 public:
  explicit ScopedDriveRoot(const DriveRoot& driveRoot) : root(driveRoot.root) { registerDriveRoot(driveRoot); }
  ScopedDriveRoot(const ScopedDriveRoot&) = delete;
  ScopedDriveRoot& operator=(const ScopedDriveRoot&) = delete;
  ~ScopedDriveRoot() { unregisterDriveRoot(root); }

 private:
  WideString root;
};

class ScopedSystemFault {
 public:
  ScopedSystemFault(SystemCall failing, DWORD errorCode) : call(failing) { setSystemFault(call, errorCode); }
  ScopedSystemFault(const ScopedSystemFault&) = delete;
  ScopedSystemFault& operator=(const ScopedSystemFault&) = delete;
  ~ScopedSystemFault() { setSystemFault(call, ERROR_SUCCESS); }

 private:
  SystemCall call;
};

}  // namespace sim
}  // namespace quarn_winapi
