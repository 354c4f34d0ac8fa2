// The LUKS header at the start of an encrypted partition: version 1, or version 2 with its label; version 2 also
// keeps a secondary copy right after the primary header's area, found where the primary one is damaged.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <cstdint>

namespace quarn {
namespace {

// The fields read end with the UUID; a version 2 binary header is 4 KiB, which must lie inside the partition.
constexpr std::size_t kHeaderBytes = 208;
constexpr std::size_t kLUKS2BinaryHeaderBytes = 4096;
const char kMagic[] = "LUKS\xBA\xBE";
const char kSecondaryMagic[] = "SKUL\xBA\xBE";
// The secondary header's place is the primary area's size; those of 16 to 64 KiB lie within the probe's prefix.
constexpr std::uint64_t kSecondaryOffsets[] = {16 * 1024, 32 * 1024, 64 * 1024};
constexpr std::size_t kHeaderOffset = 256;
constexpr std::size_t kVersion = 6;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kLabel = 24;
constexpr std::size_t kLabelBytes = 48;
constexpr std::size_t kUUID = 168;
constexpr std::size_t kUUIDBytes = 40;
// A version 2 header with its JSON area is 16 KiB to 4 MiB, a power of two.
constexpr std::uint64_t kMinLUKS2HeaderBytes = 16 * 1024;
constexpr std::uint64_t kMaxLUKS2HeaderBytes = 4 * 1024 * 1024;

bool isLUKS2Header(const unsigned char* header) {
  return be::load16(header + kVersion) == 2 &&
         isPowerOfTwoBetween(be::load64(header + kHeaderSize), kMinLUKS2HeaderBytes, kMaxLUKS2HeaderBytes);
}

void takeLUKS2(const unsigned char* header, ProbeFindings& findings) {
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_LUKS2;
  findings.label = byteLabelText(header + kLabel, kLabelBytes);
  findings.uuid = byteLabelText(header + kUUID, kUUIDBytes);
}

}  // namespace

bool probeLUKS(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* header = window.prefix(0, kHeaderBytes);
  if (header == nullptr || !hasMagic(header, kMagic)) {
    return false;
  }
  if (be::load16(header + kVersion) == 1) {
    findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_LUKS1;
    findings.uuid = byteLabelText(header + kUUID, kUUIDBytes);
    return true;
  }
  if (!isLUKS2Header(header) || window.prefix(0, kLUKS2BinaryHeaderBytes) == nullptr) {
    return false;
  }
  takeLUKS2(window.prefix(0, kHeaderBytes), findings);
  return true;
}

// A secondary header names its own place, which is also the size its primary header gives.
bool probeLUKS2Secondary(ProbeWindow& window, ProbeFindings& findings) {
  for (std::uint64_t offset : kSecondaryOffsets) {
    const unsigned char* header = window.prefix(offset, kLUKS2BinaryHeaderBytes);
    if (header != nullptr && hasMagic(header, kSecondaryMagic) && isLUKS2Header(header) &&
        be::load64(header + kHeaderOffset) == offset && be::load64(header + kHeaderSize) == offset) {
      takeLUKS2(header, findings);
      return true;
    }
  }
  return false;
}

}  // namespace quarn
