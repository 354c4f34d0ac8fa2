// Filling the caller's output buffer for the layout, volume-extent, device-number and access-alignment control
// codes.
#include "device_control_answers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quarn_winapi {
namespace detail {
namespace {

constexpr std::size_t kExtentsOffset = offsetof(VOLUME_DISK_EXTENTS, Extents);

// Windows checks the size first; a buffer that is large enough must also be there.
DWORD checkOutput(const void* outBuffer, DWORD outSize, std::uint64_t neededBytes, DWORD shortError) {
  if (outSize < neededBytes) {
    return shortError;
  }
  return outBuffer == nullptr ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// NumberOfDiskExtents and the first extentCount extents, from a zeroed buffer so that no padding is left unset.
void writeExtents(const std::vector<DISK_EXTENT>& extents, std::size_t extentCount, void* outBuffer) {
  unsigned char* out = static_cast<unsigned char*>(outBuffer);
  std::memset(out, 0, kExtentsOffset + extentCount * sizeof(DISK_EXTENT));
  DWORD numberOfDiskExtents = static_cast<DWORD>(
      std::min<std::size_t>(extents.size(), std::numeric_limits<DWORD>::max()));
  std::memcpy(out, &numberOfDiskExtents, sizeof(numberOfDiskExtents));
  for (std::size_t i = 0; i < extentCount; ++i) {
    unsigned char* entry = out + kExtentsOffset + i * sizeof(DISK_EXTENT);
    std::memcpy(entry + offsetof(DISK_EXTENT, DiskNumber), &extents[i].DiskNumber, sizeof(DWORD));
    std::memcpy(entry + offsetof(DISK_EXTENT, StartingOffset), &extents[i].StartingOffset, sizeof(LARGE_INTEGER));
    std::memcpy(entry + offsetof(DISK_EXTENT, ExtentLength), &extents[i].ExtentLength, sizeof(LARGE_INTEGER));
  }
}

}  // namespace

DWORD fillDriveLayout(const std::vector<unsigned char>& layout, void* outBuffer, DWORD outSize,
                      DWORD& bytesReturned) {
  if (layout.empty()) {
    return ERROR_INVALID_FUNCTION;
  }
  DWORD error = checkOutput(outBuffer, outSize, layout.size(), ERROR_INSUFFICIENT_BUFFER);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  std::memcpy(outBuffer, layout.data(), layout.size());
  bytesReturned = static_cast<DWORD>(layout.size());
  return ERROR_SUCCESS;
}

DWORD fillVolumeDiskExtents(const std::vector<DISK_EXTENT>& extents, void* outBuffer, DWORD outSize,
                            DWORD& bytesReturned) {
  if (extents.empty()) {
    return ERROR_INVALID_FUNCTION;
  }
  DWORD error = checkOutput(outBuffer, outSize, sizeof(VOLUME_DISK_EXTENTS), ERROR_INVALID_PARAMETER);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  // Counted in 64 bits: the product cannot wrap for any vector that fits in memory.
  std::uint64_t allBytes = kExtentsOffset + static_cast<std::uint64_t>(extents.size()) * sizeof(DISK_EXTENT);
  if (outSize < allBytes) {
    writeExtents(extents, 1, outBuffer);
    bytesReturned = sizeof(VOLUME_DISK_EXTENTS);
    return ERROR_MORE_DATA;
  }
  writeExtents(extents, extents.size(), outBuffer);
  bytesReturned = static_cast<DWORD>(allBytes);
  return ERROR_SUCCESS;
}

DWORD fillDiskDeviceNumber(DWORD deviceNumber, DWORD partitionNumber, void* outBuffer, DWORD outSize,
                           DWORD& bytesReturned) {
  DWORD error = checkOutput(outBuffer, outSize, sizeof(STORAGE_DEVICE_NUMBER), ERROR_INSUFFICIENT_BUFFER);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  STORAGE_DEVICE_NUMBER answer{FILE_DEVICE_DISK, deviceNumber, partitionNumber};
  std::memcpy(outBuffer, &answer, sizeof(answer));
  bytesReturned = sizeof(answer);
  return ERROR_SUCCESS;
}

DWORD fillAccessAlignment(DWORD transferGranule, const void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                          DWORD& bytesReturned) {
  if (inBuffer == nullptr || inSize < sizeof(STORAGE_PROPERTY_QUERY)) {
    return ERROR_INVALID_PARAMETER;
  }
  // The fields are read as the numbers the caller wrote, which need not be values of the enumerations, from a
  // buffer that need not be aligned for the structure.
  DWORD propertyId = 0;
  DWORD queryType = 0;
  const auto* query = static_cast<const unsigned char*>(inBuffer);
  std::memcpy(&propertyId, query + offsetof(STORAGE_PROPERTY_QUERY, PropertyId), sizeof(propertyId));
  std::memcpy(&queryType, query + offsetof(STORAGE_PROPERTY_QUERY, QueryType), sizeof(queryType));
  if (propertyId != StorageAccessAlignmentProperty) {
    return ERROR_NOT_SUPPORTED;
  }
  if (queryType == PropertyExistsQuery) {
    return ERROR_SUCCESS;
  }
  if (queryType != PropertyStandardQuery) {
    return ERROR_NOT_SUPPORTED;
  }
  DWORD error = checkOutput(outBuffer, outSize, sizeof(STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR), ERROR_INSUFFICIENT_BUFFER);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR answer{};
  answer.Version = sizeof(answer);
  answer.Size = sizeof(answer);
  answer.BytesPerLogicalSector = transferGranule;
  answer.BytesPerPhysicalSector = transferGranule;
  std::memcpy(outBuffer, &answer, sizeof(answer));
  bytesReturned = sizeof(answer);
  return ERROR_SUCCESS;
}

}  // namespace detail
}  // namespace quarn_winapi
