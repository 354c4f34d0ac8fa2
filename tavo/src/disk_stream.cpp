// CDiskStream: a disk or disk image read and written through a device handle, aligned or through a bounce buffer.
//
// Opened unbuffered, the device takes only transfers whose position, size and buffer address are multiples of
// its logical sector size: that size is the stream's granule, and what getStreamAlignInfo reports (a regular file
// reports what the host demands of unbuffered file I/O, its volume's sector size on Windows, whatever sector size
// its geometry reports).
// Opened buffered, the stream needs nothing of its callers (1, 1, 1), and passes requests on as they are; a disk or
// volume on Windows refuses unaligned transfers even so, and once the device has refused one, the stream keeps to
// the device's sectors from then on, as an unbuffered one does.
// Aligned requests go straight to the device; the unaligned rest goes through an aligned bounce buffer, so that
// every request works. A write that covers part of a sector reads the sector, patches it and writes it whole.
#include <tavo/buffer.h>
#include <tavo/disk_stream.h>
#include <tavo/errors.h>

#include <winapi/winapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <typeinfo>
#include <utility>

namespace tavo {
namespace {

constexpr std::uint32_t kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The largest logical sector size a stream aligns to; real devices use 512 to 4096.
constexpr std::uint32_t kMaxSectorBytes = 64 * 1024;
// One ReadFile or WriteFile moves at most this much: it fits the call's DWORD and is a multiple of every granule.
constexpr std::size_t kMaxTransferBytes = std::size_t{1} << 30;
// An unaligned request bounces in pieces of at most this much (plus the sectors it starts and ends in).
constexpr std::size_t kBouncePieceBytes = std::size_t{1} << 20;

std::uint32_t desiredAccessFor(int access) {
  switch (access) {
    case IIOStream::ACCESS_READ:
      return GENERIC_READ;
    case IIOStream::ACCESS_WRITE:
      return GENERIC_WRITE;
    case IIOStream::ACCESS_READ_WRITE:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      throw CInvalidArgError("CDiskStream::CDiskStream", "access is not read, write or read and write",
                             CProps().add("access", String::format("%d", access)));
  }
}

[[noreturn]] void throwLastSysError(const char* func, const char* action, const String& path) {
  throwSysError(getLastSysError(), CProps().add("func", func).add("action", action).add("path", path));
}

DISK_GEOMETRY_EX queryGeometry(const CWindowsFileHandle& file) {
  DISK_GEOMETRY_EX geometry{};
  DWORD bytesReturned = 0;
  if (!DeviceIoControl(file.getHandle(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof(geometry),
                       &bytesReturned, nullptr)) {
    throwLastSysError("DeviceIoControl(IOCTL_DISK_GET_DRIVE_GEOMETRY_EX)", "CDiskStream::CDiskStream",
                      file.getPath());
  }
  if (geometry.DiskSize.QuadPart < 0) {
    throw CError("The device " + file.getPath() + " reports a negative size", String(), -1,
                 CProps().add("path", file.getPath()));
  }
  return geometry;
}

// The device's length in bytes, from its length information: a volume's own, where the geometry gives the disk's
// it lies on. A handle that may not ask (one without read access) and a device or system that does not know the
// code (Wine) have the geometry's size, which is a disk's length.
std::uint64_t queryLength(const CWindowsFileHandle& file, const DISK_GEOMETRY_EX& geometry) {
  GET_LENGTH_INFORMATION lengthInfo{};
  DWORD bytesReturned = 0;
  if (!DeviceIoControl(file.getHandle(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &lengthInfo, sizeof(lengthInfo),
                       &bytesReturned, nullptr)) {
    std::uint32_t error = getLastSysError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
      return static_cast<std::uint64_t>(geometry.DiskSize.QuadPart);
    }
    throwLastSysError("DeviceIoControl(IOCTL_DISK_GET_LENGTH_INFO)", "CDiskStream::CDiskStream", file.getPath());
  }
  if (lengthInfo.Length.QuadPart < 0) {
    throw CError("The device " + file.getPath() + " reports a negative length", String(), -1,
                 CProps().add("path", file.getPath()));
  }
  return static_cast<std::uint64_t>(lengthInfo.Length.QuadPart);
}

// What unbuffered transfers must keep to: the access alignment where the device answers one (an image file's is
// the file's own, whatever sector size its geometry reports), else its bytes per sector.
std::uint32_t transferSectorBytes(const CWindowsFileHandle& file, const DISK_GEOMETRY_EX& geometry) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageAccessAlignmentProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR alignment{};
  DWORD bytesReturned = 0;
  if (DeviceIoControl(file.getHandle(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &alignment,
                      sizeof(alignment), &bytesReturned, nullptr) &&
      bytesReturned >= offsetof(STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR, BytesPerPhysicalSector)) {
    return alignment.BytesPerLogicalSector;
  }
  return geometry.Geometry.BytesPerSector;
}

// Aligned I/O aligns buffers to the granule, so it must be a power of two, and a sane one.
bool isUsableGranule(std::uint32_t bytesPerSector) {
  bool powerOfTwo = bytesPerSector != 0 && (bytesPerSector & (bytesPerSector - 1)) == 0;
  return powerOfTwo && bytesPerSector <= kMaxSectorBytes;
}

int unbufferedGranule(std::uint32_t bytesPerSector, const String& path) {
  if (!isUsableGranule(bytesPerSector)) {
    throw CError("The device " + path + " reports " + String::fromUInt64(bytesPerSector) +
                     " bytes per sector, which unbuffered I/O cannot align to",
                 String(), -1, CProps().add("path", path));
  }
  return static_cast<int>(bytesPerSector);
}

// A transfer placed at offset: the handle takes it in the same call as the bytes, instead of a move before them.
OVERLAPPED placeAt(std::uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

bool isAligned(std::uint64_t value, int granule) { return value % static_cast<std::uint64_t>(granule) == 0; }

std::uint64_t alignDown(std::uint64_t value, int granule) {
  return value - value % static_cast<std::uint64_t>(granule);
}

// The device under a stream, moved in pieces that keep to the stream's granule. A buffered stream's granule is 1
// until the device refuses an unaligned transfer; it is the device's sectors from then on.
class GranuleIO {
 public:
  // sectorGranule: what the stream moves to when refused, 0 when the device names no usable sector size.
  GranuleIO(const CWindowsFileHandle& deviceFile, int& streamGranule, int sectorGranule)
      : file(deviceFile), granule(streamGranule), deviceSectors(sectorGranule) {}

  // Reads a piece of a request into out; returns how much of it arrived (0 at the device's end).
  std::size_t readPiece(std::uint64_t offset, unsigned char* out, std::size_t byteCount) {
    std::size_t direct = directPart(offset, out, byteCount);
    if (direct != 0) {
      std::size_t got = 0;
      if (tryRead(offset, out, direct, got)) {
        return got;
      }
      alignAfterRefusal("ReadFile", "CDiskStream::read");
      return readPiece(offset, out, byteCount);
    }
    std::uint64_t start = alignDown(offset, granule);
    std::size_t skip = static_cast<std::size_t>(offset - start);
    std::size_t take = std::min(byteCount, kBouncePieceBytes);
    // Only the bytes the device delivers are copied out, so the bounce buffer needs no zeros.
    auto bounce = TBuffer<unsigned char>::forOverwrite(roundUpToGranule(skip + take, granule), granule);
    std::size_t got = readDevice(start, bounce.getData(), bounce.getUsed(), "CDiskStream::read");
    if (got <= skip) {
      return 0;
    }
    std::size_t copied = std::min(take, got - skip);
    std::memcpy(out, bounce.getData() + skip, copied);
    return copied;
  }

  // Writes a piece of a request from in; returns how much of it was written.
  std::size_t writePiece(std::uint64_t offset, const unsigned char* in, std::size_t byteCount) {
    std::size_t direct = directPart(offset, in, byteCount);
    if (direct != 0) {
      if (tryWrite(offset, in, direct)) {
        return direct;
      }
      alignAfterRefusal("WriteFile", "CDiskStream::write");
      return writePiece(offset, in, byteCount);
    }
    std::uint64_t start = alignDown(offset, granule);
    std::size_t skip = static_cast<std::size_t>(offset - start);
    std::size_t take = std::min(byteCount, kBouncePieceBytes);
    TBuffer<unsigned char> bounce(roundUpToGranule(skip + take, granule), granule);
    // Sectors the piece covers only in part keep their other bytes; past the end they read as zeros.
    if (skip != 0 || !isAligned(take, granule)) {
      readDevice(start, bounce.getData(), bounce.getUsed(), "CDiskStream::write");
    }
    std::memcpy(bounce.getData() + skip, in, take);
    if (!tryWrite(start, bounce.getData(), bounce.getUsed())) {
      throwLastSysError("WriteFile", "CDiskStream::write", file.getPath());
    }
    return take;
  }

 private:
  // The leading part of a request that may go to the device as it is: whole granules from an aligned position
  // into an aligned buffer; 0 when the request must bounce.
  std::size_t directPart(std::uint64_t offset, const void* memory, std::size_t byteCount) const {
    if (!isAligned(offset, granule) || !isAligned(reinterpret_cast<std::uintptr_t>(memory), granule)) {
      return 0;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(alignDown(byteCount, granule), kMaxTransferBytes));
  }

  // A transfer failed: if the device refused it as unaligned (Windows' answer for a disk or volume) while the
  // stream does not align yet, the stream keeps to the device's sectors from now on; any other failure is thrown.
  void alignAfterRefusal(const char* func, const char* action) {
    if (granule != 1 || deviceSectors <= 1 || getLastSysError() != ERROR_INVALID_PARAMETER) {
      throwLastSysError(func, action, file.getPath());
    }
    granule = deviceSectors;
  }

  // False when ReadFile fails, its error the last one.
  bool tryRead(std::uint64_t offset, void* memory, std::size_t byteCount, std::size_t& bytesRead) const {
    OVERLAPPED place = placeAt(offset);
    DWORD got = 0;
    if (!ReadFile(file.getHandle(), memory, static_cast<DWORD>(byteCount), &got, &place)) {
      return false;
    }
    bytesRead = got;
    return true;
  }

  std::size_t readDevice(std::uint64_t offset, void* memory, std::size_t byteCount, const char* action) const {
    std::size_t bytesRead = 0;
    if (!tryRead(offset, memory, byteCount, bytesRead)) {
      throwLastSysError("ReadFile", action, file.getPath());
    }
    return bytesRead;
  }

  // False when WriteFile fails, its error the last one.
  bool tryWrite(std::uint64_t offset, const void* memory, std::size_t byteCount) const {
    OVERLAPPED place = placeAt(offset);
    DWORD bytesWritten = 0;
    if (!WriteFile(file.getHandle(), memory, static_cast<DWORD>(byteCount), &bytesWritten, &place)) {
      return false;
    }
    // A synchronous WriteFile writes everything or fails; anything else leaves the device's bytes unknown.
    if (bytesWritten != byteCount) {
      throw CError("The device " + file.getPath() + " wrote fewer bytes than it was given", String(), -1,
                   CProps().add("path", file.getPath()));
    }
    return true;
  }

  const CWindowsFileHandle& file;
  int& granule;
  int deviceSectors;
};

}  // namespace

CDiskStream::CDiskStream(const String& diskPath, int access, bool buffered)
    : CDiskStream(CWindowsFileHandle(diskPath, desiredAccessFor(access), kShareAll, OPEN_EXISTING,
                                     buffered ? 0 : FILE_FLAG_NO_BUFFERING),
                  buffered) {}

CDiskStream::CDiskStream(CWindowsFileHandle&& openDevice, bool buffered)
    : file(std::move(openDevice)),
      position(0),
      length(0),
      bytesPerSector(0),
      granule(1),
      transferGranule(1),
      sectorGranule(0) {
  DISK_GEOMETRY_EX geometry = queryGeometry(file);
  length = queryLength(file, geometry);
  bytesPerSector = geometry.Geometry.BytesPerSector;
  std::uint32_t sectorBytes = transferSectorBytes(file, geometry);
  if (!buffered) {
    granule = unbufferedGranule(sectorBytes, file.getPath());
  }
  transferGranule = granule;
  sectorGranule = isUsableGranule(sectorBytes) ? static_cast<int>(sectorBytes) : 0;
}

std::uint64_t CDiskStream::getPosition() const { return position; }

std::uint64_t CDiskStream::getLength() const { return length; }

bool CDiskStream::isEOF() const { return position >= length; }

void CDiskStream::setPosition(std::uint64_t newPosition) { position = newPosition; }

const String& CDiskStream::getPath() const noexcept { return file.getPath(); }

std::uint32_t CDiskStream::getBytesPerSector() const noexcept { return bytesPerSector; }

void* CDiskStream::getHandle() const noexcept { return file.getHandle(); }

void CDiskStream::getStreamAlignInfo(int& sizeGranule, int& memoryAlign, int& positionGranule) const {
  sizeGranule = granule;
  memoryAlign = granule;
  positionGranule = granule;
}

// A disk stream is its own declaration; a class derived from it might declare once more, and is cast like any
// other stream.
const IAlignedStreamBase* CDiskStream::getAlignedStreamBase() const {
  return typeid(*this) == typeid(CDiskStream) ? this : IStreamBase::getAlignedStreamBase();
}

std::size_t CDiskStream::read(void* buffer, std::size_t byteCount) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t wanted = 0;
  if (position < length) {
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(byteCount, length - position));
  }
  GranuleIO device(file, transferGranule, sectorGranule);
  std::size_t done = 0;
  while (done < wanted) {
    std::size_t got = device.readPiece(position + done, out + done, wanted - done);
    // The device ended before the length it reported: the rest reads as zeros.
    if (got == 0) {
      break;
    }
    done += got;
  }
  if (done < byteCount) {
    std::memset(out + done, 0, byteCount - done);
  }
  position += done;
  return done;
}

std::size_t CDiskStream::write(const void* buffer, std::size_t byteCount, int /*flags*/) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  GranuleIO device(file, transferGranule, sectorGranule);
  std::size_t done = 0;
  while (done < byteCount) {
    done += device.writePiece(position + done, in + done, byteCount - done);
  }
  position += done;
  length = std::max(length, position);
  return done;
}

}  // namespace tavo
