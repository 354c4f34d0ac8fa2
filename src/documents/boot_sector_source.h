// Where a volume's boot-sector values come from: a mounted volume answers through the volume info reader, an
// image file or device through the FAT, exFAT or NTFS boot sector at its first byte, which the library's file
// system probe names.
#pragma once

#include <quarn/extents.h>
#include <quarn/filesystem_probe.h>

#include <tavo/streams.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quarn::documents {

struct BootSectorValues {
  // As the volume reports it ("exFAT", "NTFS", "FAT32", ...), or as the boot sector shows it ("FAT", "exFAT").
  std::string fileSystem;
  int sectorSize = 0;
  int clusterSize = 0;
  std::int64_t totalClusters = 0;
  int firstClusterOffset = 0;
  int firstClusterNumber = 0;
  // What only the volume's bytes tell; unset for a mounted volume. FAT: its type (12, 16 or 32), the boot sector's
  // label and the volume ID ("94D7-FE29"); exFAT: its label and volume ID; NTFS: its label, serial number (16 hex
  // digits) and where its MFT starts. The exFAT and NTFS label and serial are the ones the disk's table shows.
  std::optional<int> fatType;
  std::optional<std::string> label;
  std::optional<std::string> serialNumber;
  std::optional<std::int64_t> mftCluster;
  std::optional<std::int64_t> mftOffset;
  // Whether the values came through the mounted volume, so that fileSystem is the system's name for it.
  bool mounted = false;
  // The label and identifier the library's probe finds on a volume read from its bytes, as the disk's table shows
  // them; unset for a mounted volume.
  std::optional<std::string> probedLabel;
  std::optional<std::string> probedUUID;
};

// A volume identifier ("\\?\Volume{...}\") or a mount point (a directory) is asked as a mounted volume; any other
// path is read as a volume image or device. A partition number other than 0 reads the boot sector of that partition
// of a disk image or device instead, numbered as its table prints it.
BootSectorValues readBootSectorValues(const std::string& path, unsigned partition);

// "FAT", "exFAT" or "NTFS": the boot sector family of a file system the library's probe names, whose values this
// tool reads; null for any other.
const char* bootSectorFamily(quarn::CFileSystemProbe::FileSystem fileSystem);

// What a volume over the whole disk, starting at block 0, is formatted as: the probe's name of its file system
// (empty when the probe names none), and the boot sector family of those that have one (else null).
struct WholeDiskVolume {
  std::string fileSystem;
  const char* bootSectorFamily = nullptr;
};

WholeDiskVolume wholeDiskVolume(tavo::IInStream& disk, const quarn::CDiskGeometry& geometry);

}  // namespace quarn::documents
