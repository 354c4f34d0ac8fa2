// The ext2, ext3 and ext4 superblock: told apart by the features it declares.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <cstdint>

namespace quarn {
namespace {

constexpr std::uint64_t kSuperblockOffset = 1024;
constexpr std::size_t kSuperblockBytes = 1024;
constexpr std::size_t kLogBlockSize = 24;
constexpr std::size_t kMagic = 56;
constexpr std::size_t kFeatureCompat = 92;
constexpr std::size_t kFeatureIncompat = 96;
constexpr std::size_t kFeatureROCompat = 100;
constexpr std::size_t kUUID = 104;
constexpr std::size_t kVolumeName = 120;
constexpr std::size_t kVolumeNameBytes = 16;
constexpr std::uint16_t kExtMagic = 0xEF53;
// Blocks are 1024 << s_log_block_size bytes, at most 64 KiB.
constexpr std::uint32_t kMaxLogBlockSize = 6;

constexpr std::uint32_t kCompatHasJournal = 0x4;
// What an ext2 driver mounts: file types in directory entries and meta block groups; sparse superblocks, large
// files and the old B-tree directories.
constexpr std::uint32_t kExt2Incompat = 0x2 | 0x10;
constexpr std::uint32_t kExt2ROCompat = 0x1 | 0x2 | 0x4;
// ext3 adds the journal and its recovery flag, nothing else.
constexpr std::uint32_t kExt3Incompat = kExt2Incompat | 0x4;

CFileSystemProbe::FileSystem extVersion(const unsigned char* superblock) {
  bool journal = (le::load32(superblock + kFeatureCompat) & kCompatHasJournal) != 0;
  std::uint32_t incompat = le::load32(superblock + kFeatureIncompat);
  bool ext2ROCompat = (le::load32(superblock + kFeatureROCompat) & ~kExt2ROCompat) == 0;
  if (!journal && ext2ROCompat && (incompat & ~kExt2Incompat) == 0) {
    return CFileSystemProbe::FILE_SYSTEM_EXT2;
  }
  if (journal && ext2ROCompat && (incompat & ~kExt3Incompat) == 0) {
    return CFileSystemProbe::FILE_SYSTEM_EXT3;
  }
  return CFileSystemProbe::FILE_SYSTEM_EXT4;
}

}  // namespace

bool probeExt(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* superblock = window.prefix(kSuperblockOffset, kSuperblockBytes);
  if (superblock == nullptr || le::load16(superblock + kMagic) != kExtMagic ||
      le::load32(superblock + kLogBlockSize) > kMaxLogBlockSize) {
    return false;
  }
  findings.fileSystem = extVersion(superblock);
  findings.label = byteLabelText(superblock + kVolumeName, kVolumeNameBytes);
  findings.uuid = uuidText(superblock + kUUID);
  return true;
}

}  // namespace quarn
