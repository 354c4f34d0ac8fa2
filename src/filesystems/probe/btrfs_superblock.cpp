// The Btrfs superblock: its primary copy at 64 KiB, which names its own place.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <cstdint>

namespace quarn {
namespace {

constexpr std::uint64_t kSuperblockOffset = 64 * 1024;
// The whole superblock must lie inside the partition, though the fields read end with the label.
constexpr std::size_t kSuperblockBytes = 4096;
constexpr std::size_t kFSID = 0x20;
constexpr std::size_t kOwnOffset = 0x30;
constexpr std::size_t kMagicOffset = 0x40;
constexpr std::size_t kSectorSize = 0x90;
constexpr std::size_t kLabel = 0x12B;
constexpr std::size_t kLabelBytes = 256;
const char kMagic[] = "_BHRfS_M";

}  // namespace

bool probeBtrfs(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* superblock = window.prefix(kSuperblockOffset, kSuperblockBytes);
  if (superblock == nullptr || !hasMagic(superblock + kMagicOffset, kMagic) ||
      le::load64(superblock + kOwnOffset) != kSuperblockOffset ||
      !isPowerOfTwoBetween(le::load32(superblock + kSectorSize), 4096, 65536)) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_BTRFS;
  findings.label = byteLabelText(superblock + kLabel, kLabelBytes);
  findings.uuid = uuidText(superblock + kFSID);
  return true;
}

}  // namespace quarn
