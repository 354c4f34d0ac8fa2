// CVolumeDiskExtent: a run of a drive's blocks that belongs to one volume.
#include <quarn/volumes.h>

namespace quarn {

// Ties a run of blocks to its owning volume: the base keeps the run, tagged EXTENT_VOLUME, and the
// volume pointer is stored beside it, so that a lookup that matches the run can hand the volume
// back.
CVolumeDiskExtent::CVolumeDiskExtent(std::uint64_t firstBlock, std::uint64_t blockCount,
                                     std::uint64_t bytesPerBlock, const tavo::CVolumePointer& owner)
    : CDiskExtent(firstBlock, blockCount, bytesPerBlock, EXTENT_VOLUME), volume(owner) {}

CVolumeDiskExtent::CVolumeDiskExtent(const CVolumeDiskExtent& other) = default;
CVolumeDiskExtent::CVolumeDiskExtent(CVolumeDiskExtent&& other) noexcept = default;
CVolumeDiskExtent& CVolumeDiskExtent::operator=(const CVolumeDiskExtent& other) = default;
CVolumeDiskExtent& CVolumeDiskExtent::operator=(CVolumeDiskExtent&& other) noexcept = default;
CVolumeDiskExtent::~CVolumeDiskExtent() = default;

tavo::CVolumePointer CVolumeDiskExtent::getVolumePointer() const {
  return volume;
}

}  // namespace quarn
