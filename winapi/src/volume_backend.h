// The volume calls' view of a backend: its volumes, their information piece by piece, and its drive roots.
// The calls ask the simulated backend first and the host after it (volume_calls.cpp).
#pragma once

#include <winapi/winapi.h>

#include <string>
#include <vector>

namespace quarn_winapi {
namespace detail {

// What GetVolumeInformationW gives.
struct VolumeFacts {
  WideString label;
  DWORD serialNumber = 0;
  DWORD maximumComponentLength = 0;
  DWORD fileSystemFlags = 0;
  WideString fileSystem;
};

// Which of the facts a GetVolumeInformationW call asks for: a backend looks up only those.
struct VolumeFactsWanted {
  bool label = false;
  bool serialNumber = false;
  // The file system's name, and with it maximumComponentLength and fileSystemFlags.
  bool fileSystem = false;
};

// What GetDiskFreeSpaceW and GetDiskFreeSpaceExW give.
struct VolumeSpace {
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  ULONGLONG freeBytesToCaller = 0;
  ULONGLONG totalBytes = 0;
  ULONGLONG freeBytes = 0;
};

// Every operation returns ERROR_SUCCESS or the Win32 code of the failure, and throws nothing.
// resolveRoot's answer for a root that the backend does not know.
constexpr DWORD kUnknownRoot = ~DWORD{0};

class VolumeBackend {
 public:
  virtual ~VolumeBackend() = default;
  // The volume names ("\\?\Volume{...}\"), in the backend's order.
  virtual DWORD listVolumes(std::vector<WideString>& volumeNames) = 0;
  // The volume that a root path names: a volume name, a mount point or a drive root (with or without its
  // trailing separator); an empty name for a root known without a volume (a drive without its medium).
  // kUnknownRoot when the backend knows no such root: then the next backend is asked. A backend that asks a
  // system returns the system's own error for a root it refuses.
  virtual DWORD resolveRoot(const WideString& rootPath, WideString& volumeName) = 0;
  // Whether the backend's queries of one volume (getFacts, getSpace) take any root path in place of the volume's
  // name, as the Windows calls do: such a query is then handed the caller's path, and the system's own answer to it
  // comes back, as when the caller asks the system directly.
  virtual bool queriesTakeRootPaths() const { return false; }
  virtual DWORD getFacts(const WideString& volumeName, const VolumeFactsWanted& wanted, VolumeFacts& facts) = 0;
  // The mount points, each ending in a separator, in the backend's order.
  virtual DWORD getMountPoints(const WideString& volumeName, std::vector<WideString>& mountPoints) = 0;
  virtual DWORD getSpace(const WideString& volumeName, VolumeSpace& space) = 0;
  // The drive roots, each ending in a separator, in the backend's order.
  virtual DWORD listDriveRoots(std::vector<WideString>& roots) = 0;
  // False when the backend knows no such root; otherwise true with the DRIVE_* type in driveType.
  virtual bool getDriveType(const WideString& rootPath, UINT& driveType) = 0;
};

VolumeBackend& simulatedVolumes();
// Whether the simulated backend has a volume or a drive root registered: then its lists stand in for the host's.
bool simulatedVolumesActive();
VolumeBackend& hostVolumes();

}  // namespace detail
}  // namespace quarn_winapi
