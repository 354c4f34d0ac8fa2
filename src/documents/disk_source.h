// Where a disk's report comes from: the reader, and for the system's reader the drive it read.
#pragma once

#include "partition_contents.h"

#include <quarn/gpt.h>

#include <string>

namespace quarn::documents {

struct DiskSource {
  // "raw" or "os".
  const char* readerName;
  // The drive path the system reader was given, and the host's own device path of that drive; shown for "os" only.
  std::string drivePath;
  std::string driveDevice;
  // The file system ("FAT", "exFAT", "NTFS") whose boot sector block 0 holds on a disk without a table, else null.
  const char* volumeBootSector = nullptr;
  // The probe's name of the file system of a volume that starts at block 0 of a disk without a table, else empty.
  std::string volumeFileSystem = std::string();
  // What the probe found on each partition; null when the partitions were not probed.
  const PartitionContents* contents = nullptr;
  // The GPT header the GPT table's shape comes from, where the layout holds a GPT; else null.
  tavo::P<quarn::CGPTHeader> gptHeader = tavo::P<quarn::CGPTHeader>();

  bool isFromSystem() const { return readerName == std::string("os"); }
};

}  // namespace quarn::documents
