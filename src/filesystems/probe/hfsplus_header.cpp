// The HFS+ and HFSX volume header, 1024 bytes into the volume; its fields are big-endian. The UUID is the name-based
// one the systems derive from the 64-bit volume identifier in the header's Finder information; the label is the
// name in the key of the root folder's record, the first record of the catalog B-tree's first leaf node.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/md5_digest.h"
#include "filesystems/probe/superblock_fields.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quarn {
namespace {

constexpr std::uint64_t kHeaderOffset = 1024;
constexpr std::size_t kHeaderBytes = 512;
constexpr std::size_t kSignature = 0;
constexpr std::size_t kVersion = 2;
constexpr std::size_t kBlockSize = 40;
constexpr std::uint16_t kHFSPlusSignature = 0x482B;  // "H+"
constexpr std::uint16_t kHFSXSignature = 0x4858;     // "HX"
constexpr std::uint16_t kHFSPlusVersion = 4;
constexpr std::uint16_t kHFSXVersion = 5;

// Words 6 and 7 of the Finder information hold the volume identifier; the UUID is of version 3 in the namespace
// kept for HFS volumes.
constexpr std::size_t kVolumeIdentifier = 80 + 24;
constexpr std::size_t kVolumeIdentifierBytes = 8;
constexpr unsigned char kUUIDNamespace[16] = {0xb3, 0xe2, 0x0f, 0x39, 0xf2, 0x92, 0x11, 0xd6,
                                              0x97, 0xa4, 0x00, 0x30, 0x65, 0x43, 0xec, 0xac};

// The catalog file's fork: its eight first extents, each a start block and a block count.
constexpr std::size_t kCatalogExtents = 272 + 16;
constexpr std::size_t kExtentCount = 8;
// A B-tree node begins with a 14-byte descriptor: its kind at 8, its record count at 10. The header node, node 0,
// has the header record after it.
constexpr std::size_t kNodeDescriptorBytes = 14;
constexpr std::size_t kNodeKind = 8;
constexpr std::size_t kRecordCount = 10;
constexpr signed char kLeafNode = -1;
constexpr std::size_t kLeafRecords = kNodeDescriptorBytes + 6;
constexpr std::size_t kFirstLeafNode = kNodeDescriptorBytes + 10;
constexpr std::size_t kNodeSize = kNodeDescriptorBytes + 18;
// A catalog key: its length, the parent folder's ID and the name, a length and at most 255 UTF-16 units.
constexpr std::size_t kKeyParentID = 2;
constexpr std::size_t kKeyNameLength = 6;
constexpr std::size_t kKeyName = 8;
constexpr std::uint32_t kMaxNameUnits = 255;
constexpr std::uint32_t kRootParentID = 1;
constexpr std::size_t kFirstRecordBytes = kNodeDescriptorBytes + kKeyName + 2 * kMaxNameUnits;

std::string volumeUUID(const unsigned char* header) {
  const unsigned char* identifier = header + kVolumeIdentifier;
  if (std::all_of(identifier, identifier + kVolumeIdentifierBytes, [](unsigned char byte) { return byte == 0; })) {
    return std::string();
  }
  unsigned char name[sizeof kUUIDNamespace + kVolumeIdentifierBytes];
  std::memcpy(name, kUUIDNamespace, sizeof kUUIDNamespace);
  std::memcpy(name + sizeof kUUIDNamespace, identifier, kVolumeIdentifierBytes);
  std::array<unsigned char, 16> uuid = md5Digest(name, sizeof name);
  uuid[6] = static_cast<unsigned char>(0x30 | (uuid[6] & 0x0f));
  uuid[8] = static_cast<unsigned char>(0x80 | (uuid[8] & 0x3f));
  return uuidText(uuid.data());
}

// Where the catalog's byte at offset lies in the volume, through its first extents; false beyond them.
bool catalogPlace(const unsigned char* header, std::uint64_t blockSize, std::uint64_t offset, std::uint64_t& place) {
  std::uint64_t block = offset / blockSize;
  for (std::size_t i = 0; i < kExtentCount; ++i) {
    const unsigned char* extent = header + kCatalogExtents + 8 * i;
    std::uint64_t count = be::load32(extent + 4);
    if (block < count) {
      place = (be::load32(extent) + block) * blockSize + offset % blockSize;
      return true;
    }
    block -= count;
  }
  return false;
}

// One piece of the catalog's header node, then one of its first leaf node's first record.
std::string volumeName(ProbeWindow& window, const unsigned char* header, std::uint64_t blockSize) {
  std::uint64_t headerNode = 0;
  const unsigned char* node = catalogPlace(header, blockSize, 0, headerNode)
                                  ? window.piece(headerNode, kNodeDescriptorBytes + 32)
                                  : nullptr;
  if (node == nullptr || be::load32(node + kLeafRecords) == 0) {
    return std::string();
  }
  std::uint64_t nodeSize = be::load16(node + kNodeSize);
  std::uint64_t leafNode = 0;
  if (nodeSize < kNodeDescriptorBytes + kKeyName ||
      !catalogPlace(header, blockSize, be::load32(node + kFirstLeafNode) * nodeSize, leafNode)) {
    return std::string();
  }
  const unsigned char* leaf =
      window.piece(leafNode, static_cast<std::size_t>(std::min<std::uint64_t>(nodeSize, kFirstRecordBytes)));
  if (leaf == nullptr || static_cast<signed char>(leaf[kNodeKind]) != kLeafNode || be::load16(leaf + kRecordCount) == 0) {
    return std::string();
  }
  const unsigned char* key = leaf + kNodeDescriptorBytes;
  std::uint32_t units = be::load16(key + kKeyNameLength);
  if (be::load32(key + kKeyParentID) != kRootParentID || units > kMaxNameUnits ||
      kNodeDescriptorBytes + kKeyName + 2 * units > nodeSize) {
    return std::string();
  }
  return utf16LabelText(key + kKeyName, units, true);
}

}  // namespace

bool probeHFSPlus(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* header = window.prefix(kHeaderOffset, kHeaderBytes);
  if (header == nullptr) {
    return false;
  }
  std::uint16_t signature = be::load16(header + kSignature);
  std::uint16_t version = be::load16(header + kVersion);
  bool known = (signature == kHFSPlusSignature && version == kHFSPlusVersion) ||
               (signature == kHFSXSignature && version == kHFSXVersion);
  std::uint64_t blockSize = be::load32(header + kBlockSize);
  if (!known || !isPowerOfTwoBetween(blockSize, 512, 1u << 31)) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_HFS_PLUS;
  findings.uuid = volumeUUID(header);
  findings.label = volumeName(window, header, blockSize);
  return true;
}

}  // namespace quarn
