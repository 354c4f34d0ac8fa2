// The raw reader's test of block 0 for a volume formatted over the whole disk instead of an MBR.
#pragma once

namespace quarn {

// Whether block 0 holds a volume formatted over the whole disk rather than an MBR, given what parseMBRSector found
// in it: the volume boot sector rule with the entries this reader accepts, and an accepted protective entry always
// leads to the GPT.
bool isWholeDiskVolume(const unsigned char* sector, int acceptedEntryCount, bool protectiveEntryFound);

}  // namespace quarn
