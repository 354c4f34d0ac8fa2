// The disk or image a layout is written onto, opened once for the write, and the mounted volumes that lie on it.
#pragma once

#include <quarn/extents.h>
#include <quarn/volumes.h>

#include <tavo/disk_stream.h>

#include <cstdint>
#include <string>

namespace quarn::layout_input {

struct TargetDisk {
  tavo::P<tavo::CDiskStream> stream;
  tavo::P<quarn::CDiskGeometry> geometry;
  bool isDevice;
};

// A device at the geometry it reports; an image file at imageBlockSize, or at the block size its GPT shows when
// that is 0. writable opens it for writing as well.
TargetDisk openTarget(const std::string& path, std::uint64_t imageBlockSize, bool writable);

// The mount point of a mounted volume of volumeMap that lies on the target (a partition's device, or a loop device
// over some of its bytes), empty when none does.
std::string mountPointOnTarget(const TargetDisk& target, const quarn::CVolumeDiskExtents& volumeMap);

}  // namespace quarn::layout_input
