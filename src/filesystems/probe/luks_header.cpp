// The LUKS header at the start of an encrypted partition: version 1, or version 2 with its label.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <cstdint>

namespace quarn {
namespace {

constexpr std::size_t kHeaderBytes = 208;
const char kMagic[] = "LUKS\xBA\xBE";
constexpr std::size_t kVersion = 6;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kLabel = 24;
constexpr std::size_t kLabelBytes = 48;
constexpr std::size_t kUUID = 168;
constexpr std::size_t kUUIDBytes = 40;
// A version 2 header with its JSON area is 16 KiB to 4 MiB, a power of two.
constexpr std::uint64_t kMinLUKS2HeaderBytes = 16 * 1024;
constexpr std::uint64_t kMaxLUKS2HeaderBytes = 4 * 1024 * 1024;

}  // namespace

bool probeLUKS(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* header = window.prefix(0, kHeaderBytes);
  if (header == nullptr || !hasMagic(header, kMagic)) {
    return false;
  }
  std::uint16_t version = be::load16(header + kVersion);
  if (version == 1) {
    findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_LUKS1;
  } else if (version == 2 && isPowerOfTwoBetween(be::load64(header + kHeaderSize), kMinLUKS2HeaderBytes,
                                                 kMaxLUKS2HeaderBytes)) {
    findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_LUKS2;
    findings.label = byteLabelText(header + kLabel, kLabelBytes);
  } else {
    return false;
  }
  findings.uuid = byteLabelText(header + kUUID, kUUIDBytes);
  return true;
}

}  // namespace quarn
