// CVolumeStream: a stream over a mounted volume's device, from the volume's first byte.
#pragma once

#include <tavo/disk_stream.h>
#include <tavo/export.h>
#include <tavo/volumes.h>

#include <cstdint>

namespace tavo {

// A disk stream over the device that the volume name opens: positions are byte offsets in the volume, and the
// alignment it asks of readers is a disk stream's (the logical sector size, unbuffered).
class TAVO_API CVolumeStream : public CDiskStream {
 public:
  // info: the volume's information, or null to look it up from the pointer (CInvalidArgError when the pointer
  // refers to no volume). offset: where the stream is first positioned, -1 for the volume's first byte; other
  // negative values are refused (CInvalidArgError). access and buffered: as for CDiskStream.
  CVolumeStream(const CVolumePointer& volume, int access, COnDemandVolumeInfo* info, std::int64_t offset,
                bool buffered);
};

}  // namespace tavo
