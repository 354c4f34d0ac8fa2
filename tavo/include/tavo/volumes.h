// Mounted volumes: their identifiers, paths, on-demand information, the device manager that lists them, and the
// partition-table reload of a disk.
#pragma once

#include <tavo/base.h>
#include <tavo/collections.h>
#include <tavo/export.h>
#include <tavo/string.h>

#include <cstdint>

namespace tavo {

// What a Windows path must look like: a drive or volume root ends in its separator.
class TAVO_API CWindowsPathTraits {
 public:
  // Whether text must be normalised before it names what it means (a root without its trailing separator,
  // doubled separators).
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
// whose system call fails throws the system's error (props "func", "action", "path") and asks again next time.
class TAVO_API COnDemandVolumeInfo : public CBase {
 public:
  // Throws CInvalidArgError when the pointer refers to no volume.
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
  // The 32-bit serial number as "XXXX-XXXX" in upper-case hexadecimal; empty when the volume has none (0).
  String getSerialNumber();
  // The volume's mount points, in the system's order; the array is shared with this object.
  P<TArray<CWindowsPath>> getMountPoints();
  std::int64_t getTotalSpace();
  std::int64_t getLogicalSectorBytes();
  std::int64_t getClusterBytes();

 private:
  CVolumeID id;
  // What the getters have fetched so far (the implementation's own members follow here).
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

// Makes the system re-read the partition table of the disk open on handle; throws the system's error (props
// "func", "action", "path" = path) when it cannot.
TAVO_API void winReloadDiskPartitionTable(void* handle, const String& path);

}  // namespace tavo
