// The simulated volumes and drive roots: a registry in registration order, the volume backend that answers the
// volume calls from it, and the system faults.
#include <winapi/sim.h>

#include "sim/system_faults.h"
#include "volume_backend.h"
#include "wide_text.h"

#include <algorithm>
#include <mutex>

namespace quarn_winapi {
namespace sim {
namespace {

bool isSeparator(WCHAR unit) { return unit == u'\\' || unit == u'/'; }

// The form in which root paths are compared: without ASCII case and without one trailing separator.
WideString rootKey(const WideString& path) {
  WideString key = detail::asciiLower(path);
  if (!key.empty() && isSeparator(key.back())) {
    key.pop_back();
  }
  return key;
}

// The device path of a volume: its name without the trailing backslash.
WideString devicePathOf(const WideString& volumeName) {
  WideString path = volumeName;
  if (!path.empty() && path.back() == u'\\') {
    path.pop_back();
  }
  return path;
}

// The error of the volume's first fault on query, or ERROR_SUCCESS.
DWORD volumeFault(const Volume& volume, VolumeQuery query) {
  for (const VolumeFault& fault : volume.faults) {
    if (fault.query == query) {
      return fault.errorCode;
    }
  }
  return ERROR_SUCCESS;
}

// GetVolumeInformationW fails when any piece it asks for is hit.
DWORD factsFault(const Volume& volume, const detail::VolumeFactsWanted& wanted) {
  for (const VolumeFault& fault : volume.faults) {
    bool hit = (fault.query == VolumeQuery::Label && wanted.label) ||
               (fault.query == VolumeQuery::SerialNumber && wanted.serialNumber) ||
               (fault.query == VolumeQuery::FileSystem && wanted.fileSystem);
    if (hit) {
      return fault.errorCode;
    }
  }
  return ERROR_SUCCESS;
}

template <class Item, class Key>
Item* findByKey(std::vector<Item>& items, const WideString& key, Key keyOf) {
  auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return rootKey(keyOf(item)) == key; });
  return found == items.end() ? nullptr : &*found;
}

// Adds item, or replaces in place the one with the same key.
template <class Item, class Key>
void addOrReplace(std::vector<Item>& items, const Item& item, Key keyOf) {
  Item* existing = findByKey(items, rootKey(keyOf(item)), keyOf);
  if (existing != nullptr) {
    *existing = item;
  } else {
    items.push_back(item);
  }
}

// Whether an item had that key.
template <class Item, class Key>
bool removeByKey(std::vector<Item>& items, const WideString& name, Key keyOf) {
  WideString key = rootKey(name);
  auto kept = std::remove_if(items.begin(), items.end(), [&](const Item& item) { return rootKey(keyOf(item)) == key; });
  bool removed = kept != items.end();
  items.erase(kept, items.end());
  return removed;
}

const WideString& nameOf(const Volume& volume) { return volume.name; }
const WideString& rootOf(const DriveRoot& driveRoot) { return driveRoot.root; }

constexpr std::size_t kSystemCallCount = 3;

// The volumes are kept without their devices, whose bytes live in the disk registry.
class SimulatedVolumes : public detail::VolumeBackend {
 public:
  void addVolume(const Volume& volume) {
    Volume described = volume;
    described.device = Disk();
    registerDisk(devicePathOf(volume.name), volume.device);
    std::lock_guard<std::mutex> lock(mutex);
    addOrReplace(volumes, described, nameOf);
  }
  void removeVolume(const WideString& name) {
    bool removed = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      removed = removeByKey(volumes, name, nameOf);
    }
    if (removed) {
      unregisterDisk(devicePathOf(name));
    }
  }
  void addDriveRoot(const DriveRoot& driveRoot) {
    std::lock_guard<std::mutex> lock(mutex);
    addOrReplace(roots, driveRoot, rootOf);
  }
  void removeDriveRoot(const WideString& root) {
    std::lock_guard<std::mutex> lock(mutex);
    removeByKey(roots, root, rootOf);
  }
  void setSystemFault(SystemCall call, DWORD errorCode) {
    std::size_t index = static_cast<std::size_t>(call);
    std::lock_guard<std::mutex> lock(mutex);
    if (index < kSystemCallCount) {
      systemFaults[index] = errorCode;
    }
  }
  DWORD getSystemFault(SystemCall call) {
    std::size_t index = static_cast<std::size_t>(call);
    std::lock_guard<std::mutex> lock(mutex);
    return index < kSystemCallCount ? systemFaults[index] : ERROR_SUCCESS;
  }
  bool isActive() {
    std::lock_guard<std::mutex> lock(mutex);
    return !volumes.empty() || !roots.empty();
  }

  DWORD listVolumes(std::vector<WideString>& volumeNames) override {
    std::lock_guard<std::mutex> lock(mutex);
    volumeNames.clear();
    for (const Volume& volume : volumes) {
      volumeNames.push_back(volume.name);
    }
    return ERROR_SUCCESS;
  }

  // A drive root names the volume it was registered with (none when that is empty); a volume's name and its
  // mount points name the volume itself.
  DWORD resolveRoot(const WideString& rootPath, WideString& volumeName) override {
    WideString key = rootKey(rootPath);
    if (key.empty()) {
      return detail::kUnknownRoot;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (const DriveRoot* driveRoot = findByKey(roots, key, rootOf)) {
      volumeName = driveRoot->volumeName;
      return ERROR_SUCCESS;
    }
    if (const Volume* volume = findVolumeByRoot(key)) {
      volumeName = volume->name;
      return ERROR_SUCCESS;
    }
    return detail::kUnknownRoot;
  }

  DWORD getFacts(const WideString& volumeName, const detail::VolumeFactsWanted& wanted,
                 detail::VolumeFacts& facts) override {
    std::lock_guard<std::mutex> lock(mutex);
    const Volume* volume = findByKey(volumes, rootKey(volumeName), nameOf);
    if (volume == nullptr) {
      return kNoVolume;
    }
    DWORD error = factsFault(*volume, wanted);
    if (error != ERROR_SUCCESS) {
      return error;
    }
    facts.label = volume->label;
    facts.serialNumber = volume->serialNumber;
    facts.maximumComponentLength = volume->maximumComponentLength;
    facts.fileSystemFlags = volume->fileSystemFlags;
    facts.fileSystem = volume->fileSystem;
    return ERROR_SUCCESS;
  }

  DWORD getMountPoints(const WideString& volumeName, std::vector<WideString>& mountPoints) override {
    std::lock_guard<std::mutex> lock(mutex);
    const Volume* volume = findByKey(volumes, rootKey(volumeName), nameOf);
    if (volume == nullptr) {
      return kNoVolume;
    }
    DWORD error = volumeFault(*volume, VolumeQuery::MountPoints);
    if (error == ERROR_SUCCESS) {
      mountPoints = volume->mountPoints;
    }
    return error;
  }

  DWORD getSpace(const WideString& volumeName, detail::VolumeSpace& space) override {
    std::lock_guard<std::mutex> lock(mutex);
    const Volume* volume = findByKey(volumes, rootKey(volumeName), nameOf);
    if (volume == nullptr) {
      return kNoVolume;
    }
    DWORD error = volumeFault(*volume, VolumeQuery::FreeSpace);
    if (error != ERROR_SUCCESS) {
      return error;
    }
    space.sectorsPerCluster = volume->sectorsPerCluster;
    space.bytesPerSector = volume->bytesPerSector;
    space.freeClusters = volume->freeClusters;
    space.totalClusters = volume->totalClusters;
    space.freeBytesToCaller = volume->freeBytes;
    space.totalBytes = volume->totalBytes;
    space.freeBytes = volume->freeBytes;
    return ERROR_SUCCESS;
  }

  DWORD listDriveRoots(std::vector<WideString>& rootPaths) override {
    std::lock_guard<std::mutex> lock(mutex);
    rootPaths.clear();
    for (const DriveRoot& driveRoot : roots) {
      rootPaths.push_back(driveRoot.root);
    }
    return ERROR_SUCCESS;
  }

  // A volume's name or mount point has the type of a drive root on the volume, else it is fixed.
  bool getDriveType(const WideString& rootPath, UINT& driveType) override {
    WideString key = rootKey(rootPath);
    if (key.empty()) {
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (const DriveRoot* driveRoot = findByKey(roots, key, rootOf)) {
      driveType = driveRoot->driveType;
      return true;
    }
    const Volume* volume = findVolumeByRoot(key);
    if (volume == nullptr) {
      return false;
    }
    WideString volumeKey = rootKey(volume->name);
    auto onVolume = std::find_if(roots.begin(), roots.end(), [&](const DriveRoot& driveRoot) {
      return rootKey(driveRoot.volumeName) == volumeKey;
    });
    driveType = onVolume == roots.end() ? DRIVE_FIXED : onVolume->driveType;
    return true;
  }

 private:
  // What a drive root answers when the volume it names is not (or no longer) registered: like a drive without
  // its medium.
  static constexpr DWORD kNoVolume = ERROR_NOT_READY;

  const Volume* findVolumeByRoot(const WideString& key) {
    for (const Volume& volume : volumes) {
      bool named = rootKey(volume.name) == key ||
                   std::any_of(volume.mountPoints.begin(), volume.mountPoints.end(),
                               [&](const WideString& mountPoint) { return rootKey(mountPoint) == key; });
      if (named) {
        return &volume;
      }
    }
    return nullptr;
  }

  std::mutex mutex;
  std::vector<Volume> volumes;
  std::vector<DriveRoot> roots;
  DWORD systemFaults[kSystemCallCount] = {ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS};
};

// Never destroyed, like the disk registry.
SimulatedVolumes& simulated() {
  static SimulatedVolumes* instance = new SimulatedVolumes();
  return *instance;
}

}  // namespace

void registerVolume(const Volume& volume) { simulated().addVolume(volume); }

void unregisterVolume(const WideString& name) { simulated().removeVolume(name); }

void registerDriveRoot(const DriveRoot& root) { simulated().addDriveRoot(root); }

void unregisterDriveRoot(const WideString& root) { simulated().removeDriveRoot(root); }

void setSystemFault(SystemCall call, DWORD errorCode) { simulated().setSystemFault(call, errorCode); }

}  // namespace sim

namespace detail {

VolumeBackend& simulatedVolumes() { return sim::simulated(); }

bool simulatedVolumesActive() { return sim::simulated().isActive(); }

DWORD simulatedSystemFault(sim::SystemCall call) { return sim::simulated().getSystemFault(call); }

}  // namespace detail
}  // namespace quarn_winapi
