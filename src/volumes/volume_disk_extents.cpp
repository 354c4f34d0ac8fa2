// CVolumeDiskExtents: the volume extents of each physical drive, from IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS and
// the drives' geometry.
#include <quarn/volumes.h>

#include "formats/block_size_check.h"
#include "readers/physical_drive_path.h"
#include "volumes/volume_disk_extents_answer.h"

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/file_handle.h>
#include <tavo/log.h>

#include <winapi/winapi.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace quarn {
namespace {

// Fills a map from lower-case drive path to the list of volume extents on that drive, and finds
// through it the volume that lies in a given partition. The bulk methods pick volumes and pass
// them one by one to addFromVolume, which queries the extents, turns bytes into blocks with the
// drive's geometry and appends to the drive's list. Lookups read only the map, so volumes must be
// added first.
[[noreturn]] void throwExtentsQueryError(const tavo::String& devicePath) {
  tavo::throwSysError(tavo::getLastSysError(),
                      tavo::CProps()
                          .add("func", "DeviceIoControl(IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS )")
                          .add("action", "CVolumeDiskExtents::addFromVolume")
                          .add("path", devicePath));
}

// The system's answer; asked once more into a buffer of the size it reports when one extent is not all.
tavo::TBuffer<unsigned char> queryVolumeDiskExtents(void* device, const tavo::String& devicePath) {
  // The buffer starts zeroed, and -1 asks for no special alignment.
  tavo::TBuffer<unsigned char> buffer(kFirstExtentsBufferBytes, -1);
  DWORD bytesReturned = 0;
  if (DeviceIoControl(device, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.getData(),
                      static_cast<DWORD>(buffer.getUsed()), &bytesReturned, nullptr)) {
    return buffer;
  }
  // ERROR_MORE_DATA is the one failure that still leaves the extent count in the buffer; after
  // another error there is no count to size a retry with.
  if (GetLastError() != ERROR_MORE_DATA) {
    throwExtentsQueryError(devicePath);
  }
  // The count is read before alloc discards the old contents. For 3 extents the new size is 3 * 24
  // + 32 = 104 bytes, and the 80 needed fit.
  buffer.alloc(extentsBufferBytes(reportedExtentCount(buffer), devicePath));
  // There is no third attempt: if the list has outgrown the buffer by now, this call fails and
  // throws.
  if (!DeviceIoControl(device, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.getData(),
                       static_cast<DWORD>(buffer.getUsed()), &bytesReturned, nullptr)) {
    throwExtentsQueryError(devicePath);
  }
  return buffer;
}

// The index must lie below the count from extentCountWithin, as nothing is checked here. With
// 24-byte extents after an 8-byte header, index 2 starts at byte 8 + 2 * 24 = 56.
DISK_EXTENT extentAt(const tavo::TBuffer<unsigned char>& buffer, std::int32_t index) {
  DISK_EXTENT extent;
  std::memcpy(&extent, buffer.getData() + kExtentsHeaderBytes + static_cast<std::size_t>(index) * sizeof extent,
              sizeof extent);
  return extent;
}

// Desired access 0: the extents and the drive's geometry are questions that need no access right to the device, so
// a user who may not read a volume's device still learns where the volume lies.
tavo::CWindowsFileHandle openForQueries(const tavo::String& path) {
  return tavo::CWindowsFileHandle(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                  FILE_FLAG_NO_BUFFERING);
}

}  // namespace

CVolumeDiskExtents::CVolumeDiskExtents() : driveMap(new DriveMap()) {}
// Copies the pointer and not the map, so extents added through one copy show up in the other.
CVolumeDiskExtents::CVolumeDiskExtents(const CVolumeDiskExtents& other) = default;
// A move leaves the source holding the map as well.
CVolumeDiskExtents::CVolumeDiskExtents(CVolumeDiskExtents&& other) noexcept
    : CVolumeDiskExtents(static_cast<const CVolumeDiskExtents&>(other)) {}
CVolumeDiskExtents& CVolumeDiskExtents::operator=(const CVolumeDiskExtents& other) = default;
// Goes through the copy assignment so that the source keeps a map; the methods use driveMap
// without a null test.
CVolumeDiskExtents& CVolumeDiskExtents::operator=(CVolumeDiskExtents&& other) noexcept {
  return *this = static_cast<const CVolumeDiskExtents&>(other);
}
CVolumeDiskExtents::~CVolumeDiskExtents() = default;

void CVolumeDiskExtents::addFromVolume(const tavo::CVolumePointer& volume) {
  tavo::P<tavo::COnDemandVolumeInfo> info = tavo::COnDemandVolumeInfo::fromPointer(volume);
  tavo::String devicePath = info->getDevicePath();
  tavo::TBuffer<unsigned char> answer = queryVolumeDiskExtents(openForQueries(devicePath).getHandle(), devicePath);
  std::int32_t count = extentCountWithin(answer, devicePath);
  for (std::int32_t i = 0; i < count; ++i) {
    DISK_EXTENT extent = extentAt(answer, i);
    // The system's offsets are signed; a negative one places the volume nowhere on the drive.
    if (extent.StartingOffset.QuadPart < 0 || extent.ExtentLength.QuadPart < 0) {
      continue;
    }
    tavo::String drivePath = physicalDrivePathOf(extent.DiskNumber).lower();
    std::uint64_t blockSize =
        nonZeroReportedBlockSize(CDiskGeometry::readFromHandle(openForQueries(drivePath).getHandle())->getBlockSize(),
                                 drivePath, "its volume extents cannot be placed");
    tavo::P<ExtentList>* found = driveMap->find(drivePath);
    if (found == nullptr || !*found) {
      driveMap->insert(drivePath, tavo::P<ExtentList>(new ExtentList()));
      found = driveMap->find(drivePath);
    }
    (*found)->append(new CVolumeDiskExtent(static_cast<std::uint64_t>(extent.StartingOffset.QuadPart) / blockSize,
                                           static_cast<std::uint64_t>(extent.ExtentLength.QuadPart) / blockSize,
                                           blockSize, volume));
  }
}

void CVolumeDiskExtents::addFromMountedVolumes() {
  addFromMountedVolumes([](tavo::COnDemandVolumeInfo& volume, const tavo::CError& error) {
    tavo::logError(error,
                   "CVolumeDiskExtents::addFromMountedVolumes error adding volume '" + volume.getID().toString() + "'",
                   tavo::String());
  });
}

// Only a tavo::CError from adding a single volume reaches the callback, and the loop then goes on.
// A failure to list the volumes, or an exception from the callback itself, ends the call.
void CVolumeDiskExtents::addFromMountedVolumes(
    const std::function<void(tavo::COnDemandVolumeInfo& volume, const tavo::CError& error)>& onVolumeError) {
  tavo::TArray<tavo::P<tavo::COnDemandVolumeInfo>> volumes;
  tavo::CDeviceManager::get()->getMountedVolumeInfos(volumes);
  for (std::size_t i = 0; i < volumes.getCount(); ++i) {
    tavo::CVolumeID id;
    try {
      id = volumes[i]->getID();
    } catch (const tavo::CError&) {
      // A volume that cannot name itself is skipped below, without a message.
    }
    // Also catches the failed getID above, which leaves id as it was constructed.
    if (id.isEmpty()) {
      continue;
    }
    try {
      addFromVolume(tavo::CVolumePointer(id));
    } catch (const tavo::CError& error) {
      onVolumeError(*volumes[i], error);
    }
  }
}

// Has no handler per volume: the first error leaves the method, with the extents of earlier drives
// kept in the map.
void CVolumeDiskExtents::addFromWindowsFixedDrives() {
  tavo::TArray<tavo::CWindowsPath> roots;
  tavo::CDeviceManager::get()->getWindowsDriveRoots(roots);
  for (std::size_t i = 0; i < roots.getCount(); ++i) {
    WideString rootText = toWideString(roots[i].getString().toUTF16());
    if (GetDriveTypeW(rootText.c_str()) != DRIVE_FIXED) {
      continue;
    }
    tavo::CWindowsPath root(roots[i].getString());
    tavo::P<tavo::COnDemandVolumeInfo> info = tavo::COnDemandVolumeInfo::fromRoot(root);
    addFromVolume(tavo::CVolumePointer(info->getID()));
  }
}

// The partition is the probe and must contain the volume's extent, not the reverse. The first
// match in the order of adding wins; an empty pointer means no match.
tavo::CVolumePointer CVolumeDiskExtents::findVolumePointerFromDiskExtent(const tavo::String& diskPath,
                                                                         std::uint64_t start, std::uint64_t length,
                                                                         std::uint64_t blockSize) const {
  // A map without volumes (no volume is mounted, or none was added) answers every partition of a read at once.
  if (driveMap->isEmpty()) {
    return tavo::CVolumePointer();
  }
  CDiskExtent probe(start, length, blockSize, CDiskExtent::EXTENT_PARTITION);
  tavo::P<tavo::ITEnum<tavo::P<CVolumeDiskExtent>>> extents = getDiskExtentEnumOnPhysicalDrive(diskPath);
  while (extents->next()) {
    tavo::P<CVolumeDiskExtent> extent = extents->current();
    if (probe.contains(extent.get())) {
      return extent->getVolumePointer();
    }
  }
  return tavo::CVolumePointer();
}

tavo::P<tavo::ITEnum<tavo::P<CVolumeDiskExtent>>> CVolumeDiskExtents::getDiskExtentEnumOnPhysicalDrive(
    const tavo::String& diskPath) const {
  tavo::String key = diskPath;
  key.makeLower();
  // driveMap yields a non-const map even in this const method; the cast selects the find that
  // returns a const pointer.
  const tavo::P<ExtentList>* found = static_cast<const DriveMap&>(*driveMap).find(key);
  if (found != nullptr && *found) {
    return (*found)->getEnum();
  }
  // An unknown drive gives an enumerator over an empty list, so callers need no null test. The
  // enumerator holds its own reference, which keeps the list alive after the temporary P is gone.
  return tavo::P<ExtentList>(new ExtentList())->getEnum();
}

// Copies the keys into a new array, so drives added later do not appear in the enumerator. Paths
// come in lower case and in key order.
tavo::P<tavo::ITEnum<tavo::String>> CVolumeDiskExtents::getDiskPathEnum() const {
  tavo::P<tavo::TArray<tavo::String>> paths(new tavo::TArray<tavo::String>());
  tavo::P<tavo::ITEnum<tavo::TMapEntry<tavo::String, tavo::P<ExtentList>>>> entries = driveMap->getEnum();
  while (entries->next()) {
    paths->append(entries->current().key);
  }
  return paths->getEnum();
}

}  // namespace quarn
