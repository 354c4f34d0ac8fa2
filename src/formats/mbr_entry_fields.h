// One MBR or extended boot record entry written field by field, its CHS addresses in the geometry the partitioning
// tools give a disk that reports none: 255 heads of 63 sectors.
#pragma once

#include <cstdint>

namespace quarn {

// How an address beyond cylinder 1023 is written: FF FF FF, as sgdisk writes a GPT disk's MBR, or the largest
// address, 1023/254/63 (FE FF FF), as sfdisk writes an MBR and its extended boot records.
enum class CHSBeyondReach { AllOnes, LargestAddress };

// The entry of count blocks (at least 1) from first, its first block counted from origin (0 for block 0's own
// entries, the extended partition's start for a link, the record for a logical partition). The caller keeps both
// fields within 32 bits.
void fillMBREntry(unsigned char* entry, std::uint8_t status, std::uint8_t type, std::uint64_t first,
                  std::uint64_t count, std::uint64_t origin, CHSBeyondReach beyondReach);

}  // namespace quarn
