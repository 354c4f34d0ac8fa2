// IOCTL_DISK_GET_DRIVE_GEOMETRY_EX and IOCTL_DISK_GET_LENGTH_INFO: a fixed disk's geometry and length as Windows
// reports them.
#include "disk_geometry.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace quarn_winapi {
namespace detail {
namespace {

// Windows describes every fixed disk with 255 heads and 63 sectors per track, whatever the hardware does.
constexpr DWORD kTracksPerCylinder = 255;
constexpr DWORD kSectorsPerTrack = 63;
// Windows refuses an output buffer without room for the geometry and the size; the partition and detection data
// after them are optional, and this layer gives none.
constexpr DWORD kGeometryAndSizeBytes = offsetof(DISK_GEOMETRY_EX, Data);

}  // namespace

DWORD fillDriveGeometryEx(DWORD bytesPerSector, std::uint64_t sizeBytes, void* outBuffer, DWORD outSize,
                          DWORD& bytesReturned) {
  if (outSize < kGeometryAndSizeBytes) {
    return ERROR_INSUFFICIENT_BUFFER;
  }
  if (outBuffer == nullptr || sizeBytes > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return ERROR_INVALID_PARAMETER;
  }
  std::uint64_t cylinderBytes = std::uint64_t{kTracksPerCylinder} * kSectorsPerTrack * bytesPerSector;
  DISK_GEOMETRY_EX answer{};
  answer.Geometry.Cylinders.QuadPart = cylinderBytes == 0 ? 0 : static_cast<LONGLONG>(sizeBytes / cylinderBytes);
  answer.Geometry.MediaType = FixedMedia;
  answer.Geometry.TracksPerCylinder = kTracksPerCylinder;
  answer.Geometry.SectorsPerTrack = kSectorsPerTrack;
  answer.Geometry.BytesPerSector = bytesPerSector;
  answer.DiskSize.QuadPart = static_cast<LONGLONG>(sizeBytes);
  std::memcpy(outBuffer, &answer, kGeometryAndSizeBytes);
  bytesReturned = kGeometryAndSizeBytes;
  return ERROR_SUCCESS;
}

DWORD fillLengthInfo(std::uint64_t sizeBytes, void* outBuffer, DWORD outSize, DWORD& bytesReturned) {
  if (outSize < sizeof(GET_LENGTH_INFORMATION)) {
    return ERROR_INSUFFICIENT_BUFFER;
  }
  if (outBuffer == nullptr || sizeBytes > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return ERROR_INVALID_PARAMETER;
  }
  GET_LENGTH_INFORMATION answer{};
  answer.Length.QuadPart = static_cast<LONGLONG>(sizeBytes);
  std::memcpy(outBuffer, &answer, sizeof(answer));
  bytesReturned = sizeof(answer);
  return ERROR_SUCCESS;
}

}  // namespace detail
}  // namespace quarn_winapi
