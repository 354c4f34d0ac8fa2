// Opening a disk for the run, through the library's queries on the open stream.
#include "open_disk.h"

#include "path_kind.h"

#include <quarn/stream_geometry.h>

#include <tavo/errors.h>
#include <tavo/string.h>

namespace quarn::documents {

// Opens a disk read-only and bundles its handle, the keeping stream over it and its geometry,
// which the emptiness test and the layout check then take. The stream refers to the device without
// owning it, so the bundle holds both.
OpenDisk openDisk(const std::string& path, std::uint64_t blockSize) {
  tavo::P<tavo::CDiskStream> device(new tavo::CDiskStream(tavo::String(path), tavo::IIOStream::ACCESS_READ, false));
  tavo::P<KeptReadsStream> stream(new KeptReadsStream(*device));
  if (blockSize == 0) {
    return OpenDisk{device, stream, quarn::geometryOfStream(*device)};
  }
  // The division rounds down: 1300 bytes at 512 give 2 blocks, and the last 276 bytes belong to
  // none. An image of 300 bytes gives 0 blocks, which requireBlocks refuses.
  return OpenDisk{device, stream, new quarn::CDiskGeometry(device->getLength() / blockSize, blockSize)};
}

void requireBlocks(const std::string& path, const quarn::CDiskGeometry& geometry) {
  if (geometry.getLength() != 0) {
    return;
  }
  if (isDevicePath(path)) {
    throw tavo::CError(tavo::String(path) + " has no medium: the device holds no block");
  }
  throw tavo::CError("the image is smaller than one block of " + tavo::String::fromUInt64(geometry.getBlockSize()) +
                     " bytes");
}

tavo::P<quarn::LayoutFindings> checkDisk(const OpenDisk& disk) {
  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  return check->examineStream(*disk.stream, *disk.geometry);
}

tavo::P<quarn::LayoutFindings> checkDisk(const OpenDisk& disk, const tavo::P<quarn::CGPTPartitionTable>& loadedGPT) {
  // A null table means none was loaded, so the check runs without one.
  if (!loadedGPT) {
    return checkDisk(disk);
  }
  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  return check->examineStream(*disk.stream, *disk.geometry, *loadedGPT);
}

}  // namespace quarn::documents
