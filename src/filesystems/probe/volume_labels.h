// Labels that FAT, exFAT and NTFS keep outside their boot sectors, read as one bounded piece each.
#pragma once

#include "filesystems/probe/probe_window.h"

#include <quarn/filesystems.h>

#include <string>

namespace quarn {

// The label of the root directory's volume entry among its first entries, as the systems that mount the volume
// show it; the boot sector's copy only where the root directory has no volume entry in reach, none where its entry
// was deleted.
std::string fatVolumeLabel(ProbeWindow& window, const CFATHeader& header);
// The volume label entry of the root directory among its first entries; empty when there is none in reach.
std::string exFATVolumeLabel(ProbeWindow& window, const CExFATHeader::Raw& bootSector);
// The $VOLUME_NAME attribute of the $Volume file (MFT record 3); empty when it is not in reach.
std::string ntfsVolumeName(ProbeWindow& window, const CNTFSBootSector& bootSector);

}  // namespace quarn
