// Telling a volume boot sector in block 0 from an MBR, for the raw reader and the layout check.
#include "readers/volume_boot_sector.h"

#include <disk_layout/boot_sector_layout.h>

#include <cstddef>

namespace quarn {

// The entries that count are those parseMBRSector accepts, not the host's partitions (its entry test says why).
bool isWholeDiskVolume(const unsigned char* sector, int acceptedEntryCount, bool protectiveEntryFound) {
  return !protectiveEntryFound &&
         disk_layout::boot_sector::isWholeDiskVolume(sector, static_cast<std::size_t>(acceptedEntryCount));
}

}  // namespace quarn
