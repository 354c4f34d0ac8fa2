// fillMBREntry: the status, type, both CHS addresses and both 32-bit fields of one entry.
#include "formats/mbr_entry_fields.h"

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

namespace quarn {
namespace {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

constexpr std::uint64_t kHeadsPerCylinder = 255;
constexpr std::uint64_t kSectorsPerTrack = 63;
constexpr std::uint64_t kCylinderCount = 1024;

// Block 2048 lies in track 2048 / 63 = 32, which is cylinder 0, head 32; the remainder 32 gives
// sector 33, as sectors count from 1. The bytes are 20 21 00.
void encodeCHS(unsigned char* chs, std::uint64_t block, CHSBeyondReach beyondReach) {
  std::uint64_t track = block / kSectorsPerTrack;
  if (track / kHeadsPerCylinder >= kCylinderCount) {
    if (beyondReach == CHSBeyondReach::AllOnes) {
      chs[0] = chs[1] = chs[2] = 0xFF;
      return;
    }
    // The last track is 255 x 1024 - 1 = 261119, and its last sector makes the code below yield FE
    // FF FF.
    track = kHeadsPerCylinder * kCylinderCount - 1;
    block = track * kSectorsPerTrack + (kSectorsPerTrack - 1);
  }
  std::uint64_t cylinder = track / kHeadsPerCylinder;
  chs[0] = static_cast<unsigned char>(track % kHeadsPerCylinder);
  // Bits 8 and 9 of the cylinder sit above the six sector bits: 1023 gives C0, joined with sector
  // 63 to FF.
  chs[1] = static_cast<unsigned char>((block % kSectorsPerTrack + 1) | ((cylinder >> 8) << 6));
  chs[2] = static_cast<unsigned char>(cylinder);
}

}  // namespace

void fillMBREntry(unsigned char* entry, std::uint8_t status, std::uint8_t type, std::uint64_t first,
                  std::uint64_t count, std::uint64_t origin, CHSBeyondReach beyondReach) {
  entry[mbr::kEntryStatus] = status;
  encodeCHS(entry + mbr::kEntryFirstCHS, first, beyondReach);
  entry[mbr::kEntryType] = type;
  encodeCHS(entry + mbr::kEntryLastCHS, first + (count - 1), beyondReach);
  // Just this field counts from origin. A logical partition at block 4096 with its record in 2048
  // stores 2048 here, while its CHS addresses describe block 4096.
  le::store32(entry + mbr::kEntryFirstLBA, static_cast<std::uint32_t>(first - origin));
  le::store32(entry + mbr::kEntrySectorCount, static_cast<std::uint32_t>(count));
}

}  // namespace quarn
