// The answers to the layout, volume-extent, device-number and access-alignment control codes, with Windows' buffer
// rules, built the same way for every backend.
#pragma once

#include <winapi/winapi.h>

#include <vector>

namespace quarn_winapi {
namespace detail {

// IOCTL_DISK_GET_DRIVE_LAYOUT_EX: the layout bytes as they stand (bytesReturned is their size);
// ERROR_INSUFFICIENT_BUFFER when outSize is shorter, ERROR_INVALID_FUNCTION when there are none.
DWORD fillDriveLayout(const std::vector<unsigned char>& layout, void* outBuffer, DWORD outSize,
                      DWORD& bytesReturned);

// IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, as the volume manager answers it: ERROR_INVALID_PARAMETER below a
// VOLUME_DISK_EXTENTS with room for one extent (32 bytes); when not all extents fit, ERROR_MORE_DATA with
// NumberOfDiskExtents and the first extent filled in (bytesReturned 32); ERROR_INVALID_FUNCTION without extents.
DWORD fillVolumeDiskExtents(const std::vector<DISK_EXTENT>& extents, void* outBuffer, DWORD outSize,
                            DWORD& bytesReturned);

// IOCTL_STORAGE_GET_DEVICE_NUMBER of a disk (FILE_DEVICE_DISK) or of a partition on it (partitionNumber, 0 for the
// whole disk); ERROR_INSUFFICIENT_BUFFER below a STORAGE_DEVICE_NUMBER.
DWORD fillDiskDeviceNumber(DWORD deviceNumber, DWORD partitionNumber, void* outBuffer, DWORD outSize,
                           DWORD& bytesReturned);

// IOCTL_STORAGE_QUERY_PROPERTY for the access alignment: BytesPerLogicalSector and BytesPerPhysicalSector are the
// granule of unbuffered transfers. ERROR_INVALID_PARAMETER for a query shorter than STORAGE_PROPERTY_QUERY,
// ERROR_NOT_SUPPORTED for another property or query type, ERROR_INSUFFICIENT_BUFFER below the descriptor; the
// exists query succeeds with no bytes.
DWORD fillAccessAlignment(DWORD transferGranule, const void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                          DWORD& bytesReturned);

}  // namespace detail
}  // namespace quarn_winapi
