// Looks at an image before the library reads it: the block size it was written with, and whether it starts
// with a volume boot sector.
#pragma once

#include <tavo/streams.h>

#include <cstdint>

namespace quarn_inspect {

// The block size the image was written with: 4096 when block 0 holds a GPT protective entry, no GPT header
// signature stands at byte 512 and one stands at byte 4096; 512 otherwise (a 512-byte GPT, an MBR disk, or none).
// Only those places are read; the stream's position is left wherever the last read ended.
std::uint64_t detectBlockSize(tavo::IInStream& stream);

// Whether the boot sector at byte 0 names exFAT as its file system; reads the first bytes of the stream.
bool isExFATBootSector(tavo::IInStream& stream);
// Whether the boot sector at byte 0 names NTFS as its file system; reads the first bytes of the stream.
bool isNTFSBootSector(tavo::IInStream& stream);

// "FAT", "exFAT" or "NTFS" when byte 0 starts the boot sector of such a volume, else null; reads the first sector.
const char* volumeBootSectorName(tavo::IInStream& stream);

}  // namespace quarn_inspect
