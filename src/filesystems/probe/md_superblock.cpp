// Linux md RAID member superblocks, little-endian: version 0.90 in the last 64 KiB-aligned 64 KiB of the member,
// version 1.0 8 to 12 KiB before its end, 1.1 at its start and 1.2 4 KiB in. Those at the end lie under the array's
// data, which starts at the member's first byte, so they are looked for apart from the other formats.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <algorithm>
#include <cstdint>

namespace quarn {
namespace {

constexpr std::uint32_t kMagic = 0xa92b4efc;
constexpr std::size_t kSectorBytes = 512;

// Version 0.90: 4 KiB in a reserved 64 KiB, its array UUID in four 32-bit words, no name.
constexpr std::uint64_t kReservedBytes = 64 * 1024;
constexpr std::size_t kSuperblock090Bytes = 4096;
constexpr std::size_t kMajorVersion090 = 4;
constexpr std::size_t kMinorVersion090 = 8;
constexpr std::size_t kUUIDWord0 = 20;
constexpr std::size_t kUUIDWords1To3 = 52;

// Version 1: 256 bytes, then a 16-bit role for each device, which the identity needs none of.
constexpr std::size_t kVersion1Bytes = 256;
constexpr std::size_t kMajorVersion1 = 4;
constexpr std::size_t kSetUUID = 16;
constexpr std::size_t kSetName = 32;
constexpr std::size_t kSetNameBytes = 32;
// The superblock's own place, in 512-byte sectors from the member's start.
constexpr std::size_t kSuperOffset = 144;
constexpr std::uint64_t kVersion12Offset = 4096;

bool isVersion1At(const unsigned char* superblock, std::uint64_t offset) {
  return superblock != nullptr && le::load32(superblock) == kMagic && le::load32(superblock + kMajorVersion1) == 1 &&
         le::load64(superblock + kSuperOffset) == offset / kSectorBytes;
}

void takeVersion1(const unsigned char* superblock, ProbeFindings& findings) {
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_LINUX_RAID_MEMBER;
  findings.uuid = uuidText(superblock + kSetUUID);
  findings.label = byteLabelText(superblock + kSetName, kSetNameBytes);
}

bool probeVersion1InPrefix(ProbeWindow& window, std::uint64_t offset, ProbeFindings& findings) {
  const unsigned char* superblock = window.prefix(offset, kVersion1Bytes);
  if (!isVersion1At(superblock, offset)) {
    return false;
  }
  takeVersion1(superblock, findings);
  return true;
}

bool probeVersion090(ProbeWindow& window, ProbeFindings& findings) {
  std::uint64_t length = window.getLengthBytes();
  if (length < kReservedBytes) {
    return false;
  }
  const unsigned char* superblock =
      window.end((length & ~(kReservedBytes - 1)) - kReservedBytes, kSuperblock090Bytes);
  if (superblock == nullptr || le::load32(superblock) != kMagic || le::load32(superblock + kMajorVersion090) != 0 ||
      le::load32(superblock + kMinorVersion090) != 90) {
    return false;
  }
  // Each little-endian word of the UUID is shown most significant byte first, as md's tools print it.
  const unsigned char* words[] = {superblock + kUUIDWord0, superblock + kUUIDWords1To3,
                                  superblock + kUUIDWords1To3 + 4, superblock + kUUIDWords1To3 + 8};
  unsigned char uuid[16];
  for (std::size_t word = 0; word < 4; ++word) {
    std::reverse_copy(words[word], words[word] + 4, uuid + 4 * word);
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_LINUX_RAID_MEMBER;
  findings.uuid = uuidText(uuid);
  return true;
}

// 8 KiB before the end, rounded down to 4 KiB.
bool probeVersion10(ProbeWindow& window, ProbeFindings& findings) {
  std::uint64_t sectors = window.getLengthBytes() / kSectorBytes;
  if (sectors < 16) {
    return false;
  }
  std::uint64_t offset = ((sectors - 16) & ~std::uint64_t{7}) * kSectorBytes;
  const unsigned char* superblock = window.end(offset, kVersion1Bytes);
  if (!isVersion1At(superblock, offset)) {
    return false;
  }
  takeVersion1(superblock, findings);
  return true;
}

}  // namespace

bool probeLinuxRAIDAtStart(ProbeWindow& window, ProbeFindings& findings) {
  return probeVersion1InPrefix(window, 0, findings) || probeVersion1InPrefix(window, kVersion12Offset, findings);
}

bool probeLinuxRAIDAtEnd(ProbeWindow& window, ProbeFindings& findings) {
  return probeVersion090(window, findings) || probeVersion10(window, findings);
}

}  // namespace quarn
