// The APFS container superblock, which fills the container's first block (4 to 64 KiB); the volumes within keep
// their own labels.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <cstdint>

namespace quarn {
namespace {

constexpr std::size_t kSuperblockBytes = 88;
constexpr std::size_t kObjectType = 24;
constexpr std::size_t kMagicOffset = 32;
constexpr std::size_t kBlockSize = 36;
constexpr std::size_t kUUID = 72;
const char kMagic[] = "NXSB";
// The low 16 bits of the object type; the high ones are storage flags.
constexpr std::uint32_t kObjectTypeMask = 0xFFFF;
constexpr std::uint32_t kContainerSuperblockType = 1;

}  // namespace

bool probeAPFS(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* superblock = window.prefix(0, kSuperblockBytes);
  if (superblock == nullptr || !hasMagic(superblock + kMagicOffset, kMagic) ||
      (le::load32(superblock + kObjectType) & kObjectTypeMask) != kContainerSuperblockType ||
      !isPowerOfTwoBetween(le::load32(superblock + kBlockSize), 4096, 65536)) {
    return false;
  }
  // A block beyond the first 4 KiB is read anew, which moves the bytes.
  const unsigned char* block = window.prefix(0, le::load32(superblock + kBlockSize));
  if (block == nullptr) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_APFS;
  findings.uuid = uuidText(block + kUUID);
  return true;
}

}  // namespace quarn
