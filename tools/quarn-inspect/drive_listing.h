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
  // As the map stores it (lower case).
  std::string path;
  // Null when it could not be read.
  tavo::P<quarn::CDiskGeometry> geometry;
  std::vector<VolumeExtentListing> volumes;
};

// The drives in the map's key order, each one's volume extents in list order. A drive whose geometry or a volume
// whose information cannot be read is logged and listed with what was read before the failure.
std::vector<DriveListing> listDrives(const quarn::CVolumeDiskExtents& volumeMap);

}  // namespace quarn_inspect
