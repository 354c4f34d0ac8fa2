// The volume extent map as a listing: each drive with its geometry and the volumes that lie on it.
#pragma once

#include <quarn/extents.h>
#include <quarn/volumes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarn_inspect {

struct VolumeFacts {
  std::string id;
  std::string devicePath;
  // The host's own device path ("/dev/loop1"); empty where the system has none.
  std::string device;
  // Blank, as the system's own listings leave them, when this user may not read the volume's device.
  std::string fileSystem;
  std::string label;
  std::string serialNumber;
  std::vector<std::string> mountPoints;
};

struct VolumeExtentListing {
  std::uint64_t start;
  std::uint64_t length;
  std::uint64_t blockSize;
  VolumeFacts volume;
};

struct DriveListing {
  // "\\.\PhysicalDriveN", the map's key in the spelling the tool prints.
  std::string path;
  // The host's own device path ("/dev/sda"); empty where the system has none.
  std::string device;
  // Null when it could not be read.
  tavo::P<quarn::CDiskGeometry> geometry;
  std::vector<VolumeExtentListing> volumes;
};

// The drives in the map's key order, each one's volume extents in list order. A drive whose geometry or a volume
// whose information cannot be read is logged and listed with what was read before the failure.
std::vector<DriveListing> listDrives(const quarn::CVolumeDiskExtents& volumeMap);

}  // namespace quarn_inspect
