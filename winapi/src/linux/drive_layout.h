// IOCTL_DISK_GET_DRIVE_LAYOUT_EX on the host: the layout the image answers parse from the disk's sectors, with the
// places and numbers of the partitions the kernel has made where the disk is a block device it has scanned.
#pragma once

#include "image/drive_layout.h"
#include "image/image_sector_size.h"
#include "linux/block_devices.h"

#include <winapi/winapi.h>

#include <cstdint>
#include <sys/types.h>

namespace quarn_winapi {
namespace host {

using image::DriveLayout;
using image::fillDriveLayoutEx;

// An open descriptor of a file or disk, as the handle that opened it knows it, so that the reads here ask the
// system nothing the open told already.
struct OpenDescriptor {
  int fd;
  // The block device's number; 0 for a regular file.
  dev_t blockDevice;
  // Opened for writes alone, so that it cannot read.
  bool writeOnly;
  // Opened with O_DIRECT, whose alignment rules the reads here do not keep.
  bool direct;
};

// The layout of the disk open on disk, in sectors of sectorSize, sizeBytes long, with the kernel's partitions of the
// block device sysfs describes (none for a file, whose sysfs.device is 0). The reads are plain preads,
// through the page cache as the kernel reads a table: a direct descriptor has O_DIRECT cleared while they run (the
// caller keeps its own transfers off the descriptor meanwhile), a write-only one is opened anew for reading.
DWORD readDriveLayout(const OpenDescriptor& disk, const SysfsDevice& sysfs, DWORD sectorSize, std::uint64_t sizeBytes,
                      DriveLayout& layout);

// The sector size of the image file open on file, sizeBytes long, as its own sectors show it (see
// image/image_sector_size.h), with the head the rule read; read as the layout is, so any handle can ask.
DWORD readImageSectorSize(const OpenDescriptor& file, std::uint64_t sizeBytes, image::ImageHead& head,
                          DWORD& sectorSize);

}  // namespace host
}  // namespace quarn_winapi
