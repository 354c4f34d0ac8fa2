// Looks at the first bytes of an image or volume: whether they start a volume boot sector, and of which file system.
#pragma once

#include <tavo/streams.h>

namespace quarn_inspect {

// Whether the boot sector at byte 0 names exFAT as its file system; reads the first bytes of the stream.
bool isExFATBootSector(tavo::IInStream& stream);
// Whether the boot sector at byte 0 names NTFS as its file system; reads the first bytes of the stream.
bool isNTFSBootSector(tavo::IInStream& stream);

// "FAT", "exFAT" or "NTFS" when byte 0 starts the boot sector of such a volume, else null; reads the first sector.
const char* volumeBootSectorName(tavo::IInStream& stream);

}  // namespace quarn_inspect
