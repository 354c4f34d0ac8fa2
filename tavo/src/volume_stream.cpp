// CVolumeStream: a disk stream opened on a volume's device path.
#include <tavo/errors.h>
#include <tavo/volume_stream.h>

namespace tavo {
namespace {

// The device to open, once the arguments are known to be sound, so that a refused one leaves nothing open.
String devicePathOf(const CVolumePointer& volume, COnDemandVolumeInfo* info, std::int64_t offset) {
  if (offset < -1) {
    throw CInvalidArgError("CVolumeStream::CVolumeStream", "The offset is negative and not -1",
                           CProps().add("offset", String::format("%lld", static_cast<long long>(offset))));
  }
  if (info != nullptr) {
    return info->getDevicePath();
  }
  return COnDemandVolumeInfo::fromPointer(volume)->getDevicePath();
}

}  // namespace

CVolumeStream::CVolumeStream(const CVolumePointer& volume, int access, COnDemandVolumeInfo* info,
                             std::int64_t offset, bool buffered)
    : CDiskStream(devicePathOf(volume, info, offset), access, buffered) {
  if (offset != -1) {
    setPosition(static_cast<std::uint64_t>(offset));
  }
}

}  // namespace tavo
