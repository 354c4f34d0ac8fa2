// Drive layouts and volumes for simulated disks, in the form the operating system reports them, from a few
// fields each.
#pragma once

#include <tavo/string.h>

#include "support/wide_string.h"
#include <tavo/volumes.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarn_test {

// An MBR entry of start and length in blocks of blockSize bytes.
inline PARTITION_INFORMATION_EX mbrLayoutEntry(std::uint64_t start, std::uint64_t length, BYTE type,
                                               BYTE bootIndicator = 0, std::uint64_t blockSize = 512) {
  // Zeroed first, so the fields not set below, such as the partition number, read as zero.
  PARTITION_INFORMATION_EX entry{};
  entry.PartitionStyle = PARTITION_STYLE_MBR;
  // The layout counts in bytes: block 2048 of 512 bytes starts at 1048576.
  entry.StartingOffset.QuadPart = static_cast<LONGLONG>(start * blockSize);
  entry.PartitionLength.QuadPart = static_cast<LONGLONG>(length * blockSize);
  entry.Mbr.PartitionType = type;
  entry.Mbr.BootIndicator = bootIndicator;
  return entry;
}

// A GPT entry; name holds up to 36 UTF-16 units.
inline PARTITION_INFORMATION_EX gptLayoutEntry(std::uint64_t start, std::uint64_t length, const GUID& type,
                                               const WideString& name, DWORD64 attributes = 0,
                                               std::uint64_t blockSize = 512) {
  PARTITION_INFORMATION_EX entry{};
  entry.PartitionStyle = PARTITION_STYLE_GPT;
  entry.StartingOffset.QuadPart = static_cast<LONGLONG>(start * blockSize);
  entry.PartitionLength.QuadPart = static_cast<LONGLONG>(length * blockSize);
  entry.Gpt.PartitionType = type;
  entry.Gpt.Attributes = attributes;
  // Longer names are cut at 36 units. A shorter name ends in zeros from the cleared entry, while
  // one of exactly 36 fills the field and has no terminator.
  for (std::size_t i = 0; i < name.size() && i < 36; ++i) {
    entry.Gpt.Name[i] = static_cast<WCHAR>(name[i]);
  }
  return entry;
}

// The style and the signature must go together, since PartitionStyle tells a reader whether the
// Mbr or the Gpt part of the header holds the data. The header's partition count is not set here;
// the entries are handed over beside it.
inline std::vector<unsigned char> mbrDriveLayout(DWORD signature,
                                                 const std::vector<PARTITION_INFORMATION_EX>& entries) {
  DRIVE_LAYOUT_INFORMATION_EX header{};
  header.PartitionStyle = PARTITION_STYLE_MBR;
  header.Mbr.Signature = signature;
  return quarn_winapi::sim::makeDriveLayout(header, entries);
}

inline std::vector<unsigned char> gptDriveLayout(const GUID& diskId,
                                                 const std::vector<PARTITION_INFORMATION_EX>& entries) {
  DRIVE_LAYOUT_INFORMATION_EX header{};
  header.PartitionStyle = PARTITION_STYLE_GPT;
  header.Gpt.DiskId = diskId;
  return quarn_winapi::sim::makeDriveLayout(header, entries);
}

// A disk without a partition table: the style is raw and there are no entries.
inline std::vector<unsigned char> rawDriveLayout() {
  DRIVE_LAYOUT_INFORMATION_EX header{};
  header.PartitionStyle = PARTITION_STYLE_RAW;
  return quarn_winapi::sim::makeDriveLayout(header, {});
}

// Only Data1 depends on the seed, so different seeds give different GUIDs. Seed 1 gives
// 00000001-1234-5678-A0A1-A2A3A4A5A6A7.
inline GUID guidOf(DWORD seed) {
  GUID guid{};
  guid.Data1 = seed;
  guid.Data2 = 0x1234;
  guid.Data3 = 0x5678;
  for (int i = 0; i < 8; ++i) {
    guid.Data4[i] = static_cast<BYTE>(0xA0 + i);
  }
  return guid;
}

// A zero-filled disk of lengthBlocks sectors.
inline quarn_winapi::sim::Disk simulatedDisk(std::uint64_t lengthBlocks, DWORD bytesPerSector = 512) {
  quarn_winapi::sim::Disk disk;
  disk.image.resize(static_cast<std::size_t>(lengthBlocks * bytesPerSector));
  disk.bytesPerSector = bytesPerSector;
  return disk;
}

// Drive 0 gives "\\.\PhysicalDrive0"; the backslashes are doubled in the source only.
inline WideString physicalDrivePath(DWORD number) {
  return quarn_test::wideString(tavo::String(("\\\\.\\PhysicalDrive" + std::to_string(number)).c_str()));
}

// "\\?\Volume{<seed>-...}\".
inline WideString volumeName(unsigned seed) {
  // Adding 10000000 keeps the first group at eight digits for seeds up to 89999999, as a GUID
  // needs: seed 7 gives 10000007. The closing backslash is part of the name.
  std::string name = "\\\\?\\Volume{" + std::to_string(10000000 + seed) + "-0000-0000-0000-000000000000}\\";
  return quarn_test::wideString(tavo::String(name.c_str()));
}

// Built from volumeName, so it refers to the volume that simulatedVolume makes from the same seed.
inline tavo::CVolumePointer volumePointer(unsigned seed) {
  WideString name = volumeName(seed);
  return tavo::CVolumePointer(tavo::CVolumeID(quarn_test::stringOf(name)));
}

// Takes bytes, unlike the layout entries above, which take blocks and multiply.
inline DISK_EXTENT diskExtent(DWORD diskNumber, std::uint64_t startBytes, std::uint64_t lengthBytes) {
  DISK_EXTENT extent{};
  extent.DiskNumber = diskNumber;
  extent.StartingOffset.QuadPart = static_cast<LONGLONG>(startBytes);
  extent.ExtentLength.QuadPart = static_cast<LONGLONG>(lengthBytes);
  return extent;
}

// A mounted volume of that name lying on the given extents, with a small device of its own.
inline quarn_winapi::sim::Volume simulatedVolume(unsigned seed, const std::vector<DISK_EXTENT>& extents,
                                                 const WideString& fileSystem = WINAPI_TEXT("NTFS")) {
  quarn_winapi::sim::Volume volume;
  volume.name = volumeName(seed);
  // This size is fixed and does not follow the extents, which may describe a far larger volume
  // than the 64 KiB held here.
  volume.device.image.resize(64 * 1024);
  volume.device.volumeExtents = extents;
  volume.fileSystem = fileSystem;
  // Label and serial number follow the seed too, so a test can tell volumes apart: seed 7 gives
  // "LABEL7" and 0x12340007.
  volume.label = WINAPI_TEXT("LABEL") + quarn_test::wideString(tavo::String::fromUInt64(seed));
  volume.serialNumber = 0x12340000u + seed;
  return volume;
}

}  // namespace quarn_test
