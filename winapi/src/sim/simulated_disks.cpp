// The simulated backend: a registry of disks by path, and the device that serves a handle on one of them.
#include <winapi/sim.h>

#include "device.h"
#include "device_control_answers.h"
#include "disk_geometry.h"
#include "wide_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace quarn_winapi {
namespace sim {
namespace {

// A registered disk, shared by the registry and the handles open on it.
struct DiskState {
  explicit DiskState(const Disk& registered) : disk(registered) {}
  std::mutex mutex;
  Disk disk;
  // Successful IOCTL_DISK_UPDATE_PROPERTIES calls.
  std::size_t reloadCount = 0;
  // Successful opens.
  std::size_t openCount = 0;
};

class Registry {
 public:
  void add(const WideString& path, const Disk& disk) {
    std::lock_guard<std::mutex> lock(mutex);
    disks[detail::asciiLower(path)] = std::make_shared<DiskState>(disk);
  }
  void remove(const WideString& path) {
    std::lock_guard<std::mutex> lock(mutex);
    disks.erase(detail::asciiLower(path));
  }
  std::shared_ptr<DiskState> find(const WideString& path) {
    std::lock_guard<std::mutex> lock(mutex);
    // Outside the tests no disk is simulated, and every open of a host path asks.
    if (disks.empty()) {
      return nullptr;
    }
    auto found = disks.find(detail::asciiLower(path));
    return found == disks.end() ? nullptr : found->second;
  }

 private:
  std::mutex mutex;
  std::map<WideString, std::shared_ptr<DiskState>> disks;
};

// Never destroyed, so that handles closed while the process ends still find their disks.
Registry& registry() {
  static Registry* instance = new Registry();
  return *instance;
}

// The error of the first fault that hits a transfer of size bytes at offset, or ERROR_SUCCESS.
DWORD transferFault(const Disk& disk, Call call, std::uint64_t offset, DWORD size) {
  for (const Fault& fault : disk.faults) {
    bool touches = size != 0 && offset < fault.endByte && fault.firstByte < offset + size;
    if (fault.call == call && touches) {
      return fault.errorCode;
    }
  }
  return ERROR_SUCCESS;
}

DWORD controlFault(const Disk& disk, DWORD code) {
  for (const Fault& fault : disk.faults) {
    if (fault.call == Call::DeviceIoControl && fault.ioControlCode == code) {
      return fault.errorCode;
    }
  }
  return ERROR_SUCCESS;
}

// Whether a transfer keeps to the sectors that a disk refusing unaligned transfers demands; the handle checks
// unbuffered ones itself.
bool keepsToSectors(const Disk& disk, std::uint64_t offset, const void* buffer, DWORD size) {
  DWORD sector = disk.bytesPerSector;
  if (!disk.refusesUnalignedTransfers || sector <= 1) {
    return true;
  }
  return offset % sector == 0 && size % sector == 0 && reinterpret_cast<std::uintptr_t>(buffer) % sector == 0;
}

class SimulatedDevice : public detail::Device {
 public:
  explicit SimulatedDevice(std::shared_ptr<DiskState> diskState) : state(std::move(diskState)) {}

  DWORD readAt(std::uint64_t offset, void* buffer, DWORD size, DWORD& bytesRead) override {
    std::lock_guard<std::mutex> lock(state->mutex);
    const Disk& disk = state->disk;
    DWORD error = transferFault(disk, Call::Read, offset, size);
    if (error != ERROR_SUCCESS) {
      return error;
    }
    if (!keepsToSectors(disk, offset, buffer, size)) {
      return ERROR_INVALID_PARAMETER;
    }
    if (offset < disk.image.size()) {
      bytesRead = static_cast<DWORD>(std::min<std::uint64_t>(size, disk.image.size() - offset));
      std::memcpy(buffer, disk.image.data() + offset, bytesRead);
    }
    return ERROR_SUCCESS;
  }

  DWORD writeAt(std::uint64_t offset, const void* buffer, DWORD size, DWORD& bytesWritten) override {
    std::lock_guard<std::mutex> lock(state->mutex);
    Disk& disk = state->disk;
    DWORD error = transferFault(disk, Call::Write, offset, size);
    if (error != ERROR_SUCCESS) {
      return error;
    }
    if (!keepsToSectors(disk, offset, buffer, size)) {
      return ERROR_INVALID_PARAMETER;
    }
    // A disk has no bytes beyond its end to write to.
    if (offset > disk.image.size() || size > disk.image.size() - offset) {
      return ERROR_SECTOR_NOT_FOUND;
    }
    if (size != 0) {
      std::memcpy(disk.image.data() + offset, buffer, size);
    }
    bytesWritten = size;
    return ERROR_SUCCESS;
  }

  // Its bytes are the disk's own at once.
  DWORD flush() override { return ERROR_SUCCESS; }

  DWORD getSize(std::uint64_t& bytes) override {
    std::lock_guard<std::mutex> lock(state->mutex);
    bytes = state->disk.image.size();
    return ERROR_SUCCESS;
  }

  DWORD control(DWORD code, const void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                DWORD& bytesReturned) override {
    std::lock_guard<std::mutex> lock(state->mutex);
    const Disk& disk = state->disk;
    DWORD error = controlFault(disk, code);
    if (error != ERROR_SUCCESS) {
      return error;
    }
    switch (code) {
      case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
        return detail::fillDriveGeometryEx(disk.bytesPerSector,
                                           disk.geometryDiskBytes != 0 ? disk.geometryDiskBytes : disk.image.size(),
                                           outBuffer, outSize, bytesReturned);
      case IOCTL_DISK_GET_LENGTH_INFO:
        return detail::fillLengthInfo(disk.image.size(), outBuffer, outSize, bytesReturned);
      case IOCTL_DISK_GET_DRIVE_LAYOUT_EX:
        return detail::fillDriveLayout(disk.driveLayout, outBuffer, outSize, bytesReturned);
      case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS:
        return detail::fillVolumeDiskExtents(disk.volumeExtents, outBuffer, outSize, bytesReturned);
      case IOCTL_STORAGE_GET_DEVICE_NUMBER:
        if (disk.deviceNumber == kNoDeviceNumber) {
          return ERROR_INVALID_FUNCTION;
        }
        return detail::fillDiskDeviceNumber(disk.deviceNumber, disk.partitionNumber, outBuffer, outSize,
                                             bytesReturned);
      case IOCTL_STORAGE_QUERY_PROPERTY:
        return detail::fillAccessAlignment(disk.bytesPerSector, inBuffer, inSize, outBuffer, outSize, bytesReturned);
      case IOCTL_DISK_UPDATE_PROPERTIES:
        // The code asks for no access right, so any handle may ask for the reload, as on Windows.
        ++state->reloadCount;
        return ERROR_SUCCESS;
      default:
        return ERROR_INVALID_FUNCTION;
    }
  }

  DWORD getTransferGranule() const override {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->disk.bytesPerSector;
  }

 private:
  std::shared_ptr<DiskState> state;
};

// A count the disk registered under path keeps; 0 when none is registered.
std::size_t countOf(const WideString& path, std::size_t DiskState::*count) {
  std::shared_ptr<DiskState> state = registry().find(path);
  if (!state) {
    return 0;
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  return (*state).*count;
}

}  // namespace

void registerDisk(const WideString& path, const Disk& disk) { registry().add(path, disk); }

void unregisterDisk(const WideString& path) { registry().remove(path); }

std::size_t getReloadCount(const WideString& path) { return countOf(path, &DiskState::reloadCount); }

std::size_t getOpenCount(const WideString& path) { return countOf(path, &DiskState::openCount); }

}  // namespace sim

namespace detail {

bool isSimulatedDevice(const WideString& path) { return sim::registry().find(path) != nullptr; }

bool openSimulatedDevice(const WideString& path, const OpenRequest& /*request*/, std::unique_ptr<Device>& device,
                         DWORD& error) {
  std::shared_ptr<sim::DiskState> state = sim::registry().find(path);
  if (!state) {
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    for (const sim::Fault& fault : state->disk.faults) {
      if (fault.call == sim::Call::Open) {
        error = fault.errorCode;
        return true;
      }
    }
    ++state->openCount;
  }
  device.reset(new sim::SimulatedDevice(state));
  error = ERROR_SUCCESS;
  return true;
}

}  // namespace detail
}  // namespace quarn_winapi
