// The bounds on an answer of IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: the size of the buffer asked for again, and
// the extents that the answer holds.
#pragma once

#include "formats/disk_limits.h"

#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/string.h>

#include <winapi/winapi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn {

// Room for a VOLUME_DISK_EXTENTS with one DISK_EXTENT.
constexpr std::size_t kFirstExtentsBufferBytes = 32;
constexpr std::uint64_t kExtentsHeaderBytes = offsetof(VOLUME_DISK_EXTENTS, Extents);
static_assert(sizeof(VOLUME_DISK_EXTENTS) == kFirstExtentsBufferBytes, "one extent fills the first buffer");
static_assert(sizeof(DISK_EXTENT) == 24, "DISK_EXTENT is 24 bytes");

inline std::uint32_t reportedExtentCount(const tavo::TBuffer<unsigned char>& answer) {
  VOLUME_DISK_EXTENTS header;
  std::memcpy(&header.NumberOfDiskExtents, answer.getData(), sizeof header.NumberOfDiskExtents);
  return header.NumberOfDiskExtents;
}

// The size of the buffer that holds count extents, refused beyond the largest extent list a volume can have.
inline std::size_t extentsBufferBytes(std::uint32_t count, const tavo::String& devicePath) {
  std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(DISK_EXTENT) + kFirstExtentsBufferBytes;
  if (bytes > limits::kMaxVolumeDiskExtentsBytes) {
    throw tavo::CError("The volume " + devicePath + " reports " + tavo::String::fromUInt64(count) +
                       " disk extents; their " + tavo::String::fromUInt64(bytes) +
                       " bytes exceed the largest extent list of " +
                       tavo::String::fromUInt64(limits::kMaxVolumeDiskExtentsBytes) + " bytes");
  }
  return static_cast<std::size_t>(bytes);
}

// The extents the answer holds: none for a count of 0 or less (as a signed number); a count beyond the buffer is
// refused rather than read past its end.
inline std::int32_t extentCountWithin(const tavo::TBuffer<unsigned char>& answer, const tavo::String& devicePath) {
  std::int32_t count = static_cast<std::int32_t>(reportedExtentCount(answer));
  if (count <= 0) {
    return 0;
  }
  std::uint64_t neededBytes = kExtentsHeaderBytes + static_cast<std::uint64_t>(count) * sizeof(DISK_EXTENT);
  if (neededBytes > answer.getUsed()) {
    throw tavo::CError("The volume " + devicePath + " reports " + tavo::String::format("%d", count) +
                       " disk extents, more than its answer of " + tavo::String::fromUInt64(answer.getUsed()) +
                       " bytes holds");
  }
  return count;
}

}  // namespace quarn
