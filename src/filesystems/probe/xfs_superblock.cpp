// The XFS superblock, in the first sector of the file system; its fields are big-endian.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <cstdint>

namespace quarn {
namespace {

// Recognizes an XFS volume by its first 512 bytes and takes its label and UUID from them. The
// magic alone does not decide: block and sector size must be plausible too, and findings stays
// untouched until all checks pass.
constexpr std::size_t kSuperblockBytes = 512;
constexpr std::size_t kBlockSize = 4;
constexpr std::size_t kUUID = 32;
constexpr std::size_t kSectorSize = 102;
constexpr std::size_t kName = 108;
constexpr std::size_t kNameBytes = 12;
const char kMagic[] = "XFSB";

}  // namespace

bool probeXFS(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* superblock = window.prefix(0, kSuperblockBytes);
  // The null test must come first: a partition shorter than 512 bytes gives nullptr, which the
  // other tests would read through.
  if (superblock == nullptr || !hasMagic(superblock, kMagic) ||
      !isPowerOfTwoBetween(be::load32(superblock + kBlockSize), 512, 65536) ||
      !isPowerOfTwoBetween(be::load16(superblock + kSectorSize), 512, 32768)) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_XFS;
  findings.label = byteLabelText(superblock + kName, kNameBytes);
  findings.uuid = uuidText(superblock + kUUID);
  return true;
}

}  // namespace quarn
