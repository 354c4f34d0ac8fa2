// Volumes and storage services: where mounted volumes lie on the physical drives, and the process-wide storage
// manager.
#pragma once

#include <quarn/export.h>
#include <quarn/extents.h>

#include <tavo/base.h>
#include <tavo/collections.h>
#include <tavo/errors.h>
#include <tavo/string.h>
#include <tavo/sync.h>
#include <tavo/volumes.h>

#include <cstdint>
#include <functional>

namespace quarn {

// A run of a drive's blocks that belongs to one volume; always of type EXTENT_VOLUME.
class QUARN_API CVolumeDiskExtent : public CDiskExtent {
 public:
  CVolumeDiskExtent(std::uint64_t start, std::uint64_t length, std::uint64_t blockSize,
                    const tavo::CVolumePointer& volume);
  CVolumeDiskExtent(const CVolumeDiskExtent& other);
  CVolumeDiskExtent(CVolumeDiskExtent&& other) noexcept;
  CVolumeDiskExtent& operator=(const CVolumeDiskExtent& other);
  CVolumeDiskExtent& operator=(CVolumeDiskExtent&& other) noexcept;
  ~CVolumeDiskExtent() override;

  tavo::CVolumePointer getVolumePointer() const;

 private:
  tavo::CVolumePointer volume;
};

// The volume extents of each physical drive, under the drive's path in lower case. Copies share one map.
class QUARN_API CVolumeDiskExtents : public virtual tavo::CBase {
 public:
  typedef tavo::TList<tavo::P<CVolumeDiskExtent>> ExtentList;
  typedef tavo::TMap<tavo::String, tavo::P<ExtentList>> DriveMap;

  CVolumeDiskExtents();
  CVolumeDiskExtents(const CVolumeDiskExtents& other);
  CVolumeDiskExtents(CVolumeDiskExtents&& other) noexcept;
  CVolumeDiskExtents& operator=(const CVolumeDiskExtents& other);
  CVolumeDiskExtents& operator=(CVolumeDiskExtents&& other) noexcept;
  ~CVolumeDiskExtents() override;

  // Every mounted volume; a volume that fails is logged and skipped.
  void addFromMountedVolumes();
  // The same, but a volume that fails is handed to onVolumeError with its error instead of the log, so that the
  // caller can tell which volume it was in its own words.
  void addFromMountedVolumes(
      const std::function<void(tavo::COnDemandVolumeInfo& volume, const tavo::CError& error)>& onVolumeError);
  // Every drive-letter root of a fixed drive; the first failure ends the operation.
  void addFromWindowsFixedDrives();
  void addFromVolume(const tavo::CVolumePointer& volume);

  // The volume of the first extent on diskPath that lies within the given extent, or an empty pointer.
  tavo::CVolumePointer findVolumePointerFromDiskExtent(const tavo::String& diskPath, std::uint64_t start,
                                                       std::uint64_t length, std::uint64_t blockSize) const;
  // The drive's own list, in the order the extents were added; empty for a drive not in the map.
  tavo::P<tavo::ITEnum<tavo::P<CVolumeDiskExtent>>> getDiskExtentEnumOnPhysicalDrive(
      const tavo::String& diskPath) const;
  // A snapshot of the drive paths, in key order.
  tavo::P<tavo::ITEnum<tavo::String>> getDiskPathEnum() const;

 private:
  tavo::P<DriveMap> driveMap;
};

// The single storage service of the process, created on the first get().
class QUARN_API CStorageManager : public virtual tavo::CBase {
 public:
  CStorageManager(const CStorageManager& other);
  CStorageManager(CStorageManager&& other) noexcept;
  CStorageManager& operator=(const CStorageManager& other);
  CStorageManager& operator=(CStorageManager&& other) noexcept;
  ~CStorageManager() override;

  // The instance, made on the first call. A call after the library has been unloaded finds none and throws
  // tavo::CError rather than wait for one.
  static tavo::P<CStorageManager> get();
  // Makes the system re-read the partition table of the drive at diskPath, which is used as given.
  void reloadPartitionTable(const tavo::String& diskPath);
  static tavo::CSafeGlobalGuard& globalInstanceGuard();

 protected:
  CStorageManager();
  static tavo::P<CStorageManager> createInstance();
  static void disposeGlobalInstance();
};

}  // namespace quarn
