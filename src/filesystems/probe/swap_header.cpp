// The Linux swap area: its signature ends the first page, whose size the area does not record, and its header
// follows the first kilobyte.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <cstdint>

namespace quarn {
namespace {

constexpr std::size_t kSignatureBytes = 10;
const char kSignature[] = "SWAPSPACE2";
// The page sizes of the systems that make swap areas.
constexpr std::uint64_t kPageSizes[] = {4096, 8192, 16384, 32768, 65536};
constexpr std::uint64_t kHeaderOffset = 1024;
constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kVersion = 0;
constexpr std::size_t kUUID = 12;
constexpr std::size_t kLabel = 28;
constexpr std::size_t kLabelBytes = 16;
constexpr std::uint32_t kVersion1 = 1;

bool hasSignatureAtPageEnd(ProbeWindow& window) {
  for (std::uint64_t pageSize : kPageSizes) {
    const unsigned char* signature = window.prefix(pageSize - kSignatureBytes, kSignatureBytes);
    if (signature != nullptr && hasMagic(signature, kSignature)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The header lies in the first read: where it is no version 1 header, the page ends further in are not read.
bool probeSwap(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* header = window.prefix(kHeaderOffset, kHeaderBytes);
  if (header == nullptr || le::load32(header + kVersion) != kVersion1 || !hasSignatureAtPageEnd(window)) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_SWAP;
  findings.label = byteLabelText(header + kLabel, kLabelBytes);
  findings.uuid = uuidText(header + kUUID);
  return true;
}

}  // namespace quarn
