// "\\.\PhysicalDriveN" and the host's whole disks: N = major * 1048576 + minor (see winapi.h).
#pragma once

#include <winapi/winapi.h>

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace quarn_winapi {
namespace host {

// Whether path is "\\.\PhysicalDriveN" in any case, with N decimal; sets number.
bool parsePhysicalDrivePath(const std::string& path, std::uint32_t& number);
// The drive number of a host device number.
std::uint32_t physicalDriveNumber(dev_t device);
// The device number that drive number stands for.
dev_t deviceOfPhysicalDrive(std::uint32_t number);
// The /dev path of the whole disk with that device number, or ERROR_FILE_NOT_FOUND when it is no physical drive
// (absent, a partition, or a loop device with no backing file).
DWORD wholeDiskPath(dev_t device, std::string& devicePath);

}  // namespace host
}  // namespace quarn_winapi
