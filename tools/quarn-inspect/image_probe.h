// Looks at the first bytes of an image or volume: whether they start a volume boot sector, and of which file system.
#pragma once

#include <tavo/streams.h>

#include <cstdint>

namespace quarn_inspect {

// Whether the boot sector at position (byte 0 of a volume) names exFAT as its file system; reads its first bytes.
bool isExFATBootSector(tavo::IInStream& stream, std::uint64_t position = 0);
// Whether the boot sector at position (byte 0 of a volume) names NTFS as its file system; reads its first bytes.
bool isNTFSBootSector(tavo::IInStream& stream, std::uint64_t position = 0);

// "FAT", "exFAT" or "NTFS" when byte 0 starts the boot sector of such a volume, else null; reads the first sector.
const char* volumeBootSectorName(tavo::IInStream& stream);

}  // namespace quarn_inspect
