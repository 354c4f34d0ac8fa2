// What block 0 holds as an MBR, told without building its table.
#pragma once

namespace quarn {

struct MBRSectorSummary {
  // Bytes 510 and 511 are 0x55 0xAA.
  bool hasBootSignature;
  // The entries parseMBRSector accepts, and whether one of them is protective; none without the boot signature.
  int acceptedEntryCount;
  bool protectiveEntryFound;
};

// sector: block 0, at least 512 bytes.
MBRSectorSummary summarizeMBRSector(const unsigned char* sector);

}  // namespace quarn
