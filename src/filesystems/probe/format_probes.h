// One recogniser per on-disk format for the file system probe: each looks at the partition through the window
// and, when the format's identity holds, fills in what it found and returns true.
#pragma once

#include "filesystems/probe/probe_window.h"

#include <quarn/filesystem_probe.h>

#include <string>

namespace quarn {

struct ProbeFindings {
  CFileSystemProbe::FileSystem fileSystem = CFileSystemProbe::FILE_SYSTEM_UNKNOWN;
  std::string label;
  std::string uuid;
};

using FormatProbe = bool (*)(ProbeWindow& window, ProbeFindings& findings);

// Boot sectors: boot_sector_probes.cpp.
bool probeFAT(ProbeWindow& window, ProbeFindings& findings);
bool probeExFAT(ProbeWindow& window, ProbeFindings& findings);
bool probeNTFS(ProbeWindow& window, ProbeFindings& findings);
bool probeBitLocker(ProbeWindow& window, ProbeFindings& findings);
// Superblocks, one file each.
bool probeExt(ProbeWindow& window, ProbeFindings& findings);
bool probeXFS(ProbeWindow& window, ProbeFindings& findings);
bool probeBtrfs(ProbeWindow& window, ProbeFindings& findings);
bool probeSwap(ProbeWindow& window, ProbeFindings& findings);
bool probeLUKS(ProbeWindow& window, ProbeFindings& findings);
bool probeLUKS2Secondary(ProbeWindow& window, ProbeFindings& findings);
bool probeISO9660(ProbeWindow& window, ProbeFindings& findings);
bool probeHFSPlus(ProbeWindow& window, ProbeFindings& findings);
bool probeAPFS(ProbeWindow& window, ProbeFindings& findings);
// What servers keep on partitions: volume manager and RAID metadata.
bool probeLVM2(ProbeWindow& window, ProbeFindings& findings);
bool probeLDM(ProbeWindow& window, ProbeFindings& findings);
// md superblocks 1.1 and 1.2, in the partition's first 8 KiB.
bool probeLinuxRAIDAtStart(ProbeWindow& window, ProbeFindings& findings);
// md superblocks 0.90 and 1.0, near the partition's end, through ProbeWindow::end as the LDM header is.
bool probeLinuxRAIDAtEnd(ProbeWindow& window, ProbeFindings& findings);

}  // namespace quarn
