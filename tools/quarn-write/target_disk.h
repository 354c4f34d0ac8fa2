// The disk or image that quarn-write writes, opened once for the run, and the mounted volumes that lie on it.
#pragma once

#include <quarn/extents.h>

#include <tavo/disk_stream.h>

#include <cstdint>
#include <string>

namespace quarn_write {

struct TargetDisk {
  tavo::P<tavo::CDiskStream> stream;
  tavo::P<quarn::CDiskGeometry> geometry;
  bool isDevice;
};

// A device at the geometry it reports; an image file at imageBlockSize, or at the block size its GPT shows when
// that is 0. writable opens it for writing as well.
TargetDisk openTarget(const std::string& path, std::uint64_t imageBlockSize, bool writable);

// The mount point of a mounted volume that lies on the target (a partition's device, or a loop device over some
// of its bytes), empty when none does.
std::string mountPointOnTarget(const TargetDisk& target);

}  // namespace quarn_write
