// CDiskGeometry::readFromDisk and readFromHandle: a disk's block size and length from
// IOCTL_DISK_GET_DRIVE_GEOMETRY_EX.
#include <quarn/extents.h>
#include <quarn/stream_geometry.h>

#include <tavo/buffer.h>
#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/file_handle.h>

#include <winapi/winapi.h>

#include <cstddef>
#include <cstring>

namespace quarn {
namespace {

// Room for the geometry, the size and the partition and detection data that may follow them.
constexpr std::size_t kGeometryBufferBytes = 120;

// How error messages name the device: by its path when the caller knows it.
tavo::String deviceName(const tavo::String* path) {
  return path == nullptr ? tavo::String("The device") : "The device " + *path;
}

// The geometry a device reported, refused where it is undefined; path (null when unknown) names the device.
tavo::P<CDiskGeometry> geometryOf(std::uint32_t bytesPerSector, std::int64_t diskSizeBytes, const tavo::String* path) {
  // A block size of 0 leaves the length undefined; a negative size is no disk either.
  if (bytesPerSector == 0) {
    throw tavo::CError(deviceName(path) + " reports 0 bytes per sector; its geometry is undefined");
  }
  if (diskSizeBytes < 0) {
    throw tavo::CError(deviceName(path) + " reports a negative size of " +
                       tavo::String::format("%lld", static_cast<long long>(diskSizeBytes)) + " bytes");
  }
  std::int64_t length = diskSizeBytes / static_cast<std::int64_t>(bytesPerSector);
  return tavo::P<CDiskGeometry>(new CDiskGeometry(static_cast<std::uint64_t>(length), bytesPerSector));
}

// The geometry of the open device at path (null when unknown).
tavo::P<CDiskGeometry> queryGeometry(void* handle, const tavo::String* path) {
  tavo::TBuffer<unsigned char> output(kGeometryBufferBytes, -1);
  DWORD bytesReturned = 0;
  if (!DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, output.getData(),
                       static_cast<DWORD>(output.getUsed()), &bytesReturned, nullptr)) {
    tavo::throwSysError(tavo::getLastSysError(), tavo::CProps()
                                                     .add("func", "DeviceIoControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX)")
                                                     .add("action", "CDiskGeometry::readFromHandle"));
  }
  DISK_GEOMETRY_EX reported;
  std::memcpy(&reported, output.getData(), offsetof(DISK_GEOMETRY_EX, Data));
  return geometryOf(reported.Geometry.BytesPerSector, reported.DiskSize.QuadPart, path);
}

}  // namespace

// The stream refused a negative size when it opened, so its length fits the signed size.
tavo::P<CDiskGeometry> geometryOfStream(const tavo::CDiskStream& stream) {
  return geometryOf(stream.getBytesPerSector(), static_cast<std::int64_t>(stream.getLength()), &stream.getPath());
}

tavo::P<CDiskGeometry> CDiskGeometry::readFromDisk(const tavo::String& path) {
  tavo::CWindowsFileHandle device(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  return queryGeometry(device.getHandle(), &path);
}

tavo::P<CDiskGeometry> CDiskGeometry::readFromHandle(void* handle) {
  return queryGeometry(handle, nullptr);
}

}  // namespace quarn
