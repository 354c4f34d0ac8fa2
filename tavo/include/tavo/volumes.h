// Mounted volumes: their identifiers, paths, on-demand information, the device manager that lists them, and the
// partition-table reload of a disk.
#pragma once

#include <tavo/base.h>
#include <tavo/collections.h>
#include <tavo/export.h>
#include <tavo/string.h>

#include <cstdint>
#include <optional>

namespace tavo {

// What a path of a drive, a volume or a mount point must look like before the system is given it. These paths
// name Linux mount points too, so '/' is a separator as good as '\' and is never rewritten. Normalising:
// - a bare drive designator ("C:", which means a current directory) becomes its root ("C:\");
// - a bare volume name ("\\?\Volume{GUID}", which opens the device) becomes the volume's root ("...}\");
// - a run of separators becomes its first one ("/mnt//x" is "/mnt/x"), except for the two that begin a UNC,
//   device or volume name ("\\server", "\\?\", "\\.\"), which are kept;
// - nothing else changes: no separator is added to or taken from any other path ("/mnt/x" stays; mount points
//   from the system already end in their separator), and letters keep their case.
class TAVO_API CWindowsPathTraits {
 public:
  // Whether normalize would change text.
  static bool pathNeedsToBeNormalizedToBeValid(const String& text);
  static String normalize(const String& text);
};

// A path held as text, normalised on construction when its traits say it must be.
template <class Traits>
class TPathImpl {
 public:
  TPathImpl() = default;
  explicit TPathImpl(const String& text)
      : path(Traits::pathNeedsToBeNormalizedToBeValid(text) ? Traits::normalize(text) : text) {}

  const String& getString() const { return path; }
  bool isEmpty() const { return path.isEmpty(); }
  bool operator==(const TPathImpl& other) const { return path == other.path; }
  bool operator!=(const TPathImpl& other) const { return path != other.path; }

 private:
  String path;
};

typedef TPathImpl<CWindowsPathTraits> CWindowsPath;

// A volume's identifier: its volume name ("\\?\Volume{GUID}\"); empty when default-constructed.
class TAVO_API CVolumeID {
 public:
  CVolumeID();
  explicit CVolumeID(const String& volumeName);
  bool isEmpty() const;
  // The volume name; empty for an empty identifier.
  String toString() const;
  bool operator==(const CVolumeID& other) const;
  bool operator!=(const CVolumeID& other) const;

 private:
  String volumeName;
};

// Refers to one volume by its identifier, or to none (default-constructed, or made from an empty identifier).
class TAVO_API CVolumePointer {
 public:
  CVolumePointer();
  explicit CVolumePointer(const CVolumeID& id);
  bool refersToVolume() const;
  const CVolumeID& getID() const;
  bool operator==(const CVolumePointer& other) const;
  bool operator!=(const CVolumePointer& other) const;

 private:
  CVolumeID id;
};

// One volume's information, asked of the system on first use of each getter and kept from then on. A getter
// whose system call fails throws the system's error (props "func", "action", "path" = the volume name) and asks
// again next time. One object is used by one thread at a time.
class TAVO_API COnDemandVolumeInfo : public CBase {
 public:
  // Throws CInvalidArgError when the pointer refers to no volume; asks the system nothing yet.
  static P<COnDemandVolumeInfo> fromPointer(const CVolumePointer& volume);
  // The volume mounted at root (GetVolumeNameForVolumeMountPointW).
  static P<COnDemandVolumeInfo> fromRoot(const CWindowsPath& root);

  explicit COnDemandVolumeInfo(const CVolumeID& id);

  CVolumeID getID() const;
  // The path that opens the volume's device: the volume name without its trailing backslash.
  String getDevicePath() const;
  // "NTFS", "FAT", "FAT32", "exFAT", or the system's own name of another file system.
  String getFileSystemString();
  String getLabel();
  // The 32-bit serial number as "XXXX-XXXX" in upper-case hexadecimal; empty when it is 0, as for a file system
  // that has no 32-bit serial number.
  String getSerialNumber();
  // The volume's mount points, in the system's order; the array is shared with this object.
  P<TArray<CWindowsPath>> getMountPoints();
  std::int64_t getTotalSpace();
  // Both positive: a volume that reports a zero sector size or cluster size throws CError.
  std::int64_t getLogicalSectorBytes();
  std::int64_t getClusterBytes();

 private:
  struct SectorLayout {
    std::int64_t logicalSectorBytes;
    std::int64_t clusterBytes;
  };

  // action names the getter that asks, for its error.
  const SectorLayout& getSectorLayout(const char* action);

  CVolumeID id;
  std::optional<String> fileSystem;
  std::optional<String> label;
  std::optional<String> serialNumber;
  P<TArray<CWindowsPath>> mountPoints;
  std::optional<std::int64_t> totalSpace;
  std::optional<SectorLayout> sectorLayout;
};

// The system's volumes and drive roots.
class TAVO_API CDeviceManager : public CBase {
 public:
  static P<CDeviceManager> get();
  // Appends one information object per mounted volume, in the system's order.
  void getMountedVolumeInfos(TArray<P<COnDemandVolumeInfo>>& volumes);
  // Appends every drive root, in the system's order.
  void getWindowsDriveRoots(TArray<CWindowsPath>& roots);
};

// The host's own path of the device that a volume name or a physical drive path opens ("/dev/loop1" beside
// "\\?\Volume{...}\", "/dev/sda" beside "\\.\PhysicalDriveN"); empty where the system names its devices only
// so (Windows), and for a name that opens no host device. Throws the system's error when the call fails.
TAVO_API String getHostDevicePath(const String& name);

// Makes the system re-read the partition table of the disk open on handle; throws the system's error (props
// "func", "action", "path" = path) when it cannot.
TAVO_API void winReloadDiskPartitionTable(void* handle, const String& path);

}  // namespace tavo
