// IOCTL_DISK_GET_DRIVE_LAYOUT_EX on the host: the layout the image answers parse from the disk's sectors, with the
// places and numbers of the partitions the kernel has made where the disk is a block device it has scanned.
#pragma once

#include "image/drive_layout.h"

#include <winapi/winapi.h>

#include <cstdint>

namespace quarn_winapi {
namespace host {

using image::DriveLayout;
using image::fillDriveLayoutEx;

// The layout of the disk open on fd, in sectors of sectorSize, sizeBytes long. Reads through a descriptor of its
// own, so that an unbuffered handle's alignment rules do not bind the reads.
DWORD readDriveLayout(int fd, DWORD sectorSize, std::uint64_t sizeBytes, DriveLayout& layout);

// The sector size of the image file open on fd, sizeBytes long, as its own sectors show it (see
// image/image_sector_size.h); read as the layout is, so any handle can ask.
DWORD readImageSectorSize(int fd, std::uint64_t sizeBytes, DWORD& sectorSize);

}  // namespace host
}  // namespace quarn_winapi
