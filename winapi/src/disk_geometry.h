// The answers to IOCTL_DISK_GET_DRIVE_GEOMETRY_EX and IOCTL_DISK_GET_LENGTH_INFO, built the same way for every
// backend.
#pragma once

#include <winapi/winapi.h>

#include <cstdint>

namespace quarn_winapi {
namespace detail {

// Writes the DISK_GEOMETRY_EX of a fixed disk of sizeBytes bytes in sectors of bytesPerSector into outBuffer.
DWORD fillDriveGeometryEx(DWORD bytesPerSector, std::uint64_t sizeBytes, void* outBuffer, DWORD outSize,
                          DWORD& bytesReturned);

// Writes the GET_LENGTH_INFORMATION of a disk, volume or file of sizeBytes bytes into outBuffer.
DWORD fillLengthInfo(std::uint64_t sizeBytes, void* outBuffer, DWORD outSize, DWORD& bytesReturned);

}  // namespace detail
}  // namespace quarn_winapi
