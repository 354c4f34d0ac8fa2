// CMBRPartition: an MBR or EBR entry's partition, and the MBR type bytes the library knows.
#include <quarn/partitions.h>

#include <disk_layout/mbr_layout.h>

#include <array>
#include <cstdint>
#include <utility>

namespace quarn {

namespace mbr = disk_layout::mbr;

namespace {

constexpr unsigned char kLinuxType = 0x83;

// The type bytes of partitions that count as hidden.
constexpr std::array<unsigned char, 25> kHiddenTypes = {0x11, 0x14, 0x16, 0x17, 0x1B, 0x1C, 0x1E, 0x27, 0x3D,
                                                        0x84, 0x8D, 0x8E, 0x90, 0x91, 0x92, 0x93, 0x97, 0x98,
                                                        0x9A, 0x9B, 0xBB, 0xC2, 0xC3, 0xDD, 0xFE};

// A 256-bit set, one bit per type byte, so that the question takes constant time.
typedef std::array<std::uint64_t, 4> TypeSet;

constexpr TypeSet makeTypeSet() {
  TypeSet set = {};
  for (unsigned char mbrType : kHiddenTypes) {
    set[mbrType / 64] |= std::uint64_t{1} << (mbrType % 64);
  }
  return set;
}

constexpr TypeSet kHiddenTypeSet = makeTypeSet();

struct FileSystemType {
  const char* lowerCaseName;
  unsigned char mbrType;
};

// Searched in this order; names that are not here get kLinuxType.
constexpr FileSystemType kFileSystemTypes[] = {
    {"ntfs", 0x07},  {"fat", 0x0C},  {"fat32", 0x0C}, {"fat12", 0x01}, {"fat16", 0x06},    {"exfat", 0x07},
    {"fat64", 0x07}, {"ext2", 0x83}, {"ext3", 0x83},  {"ext4", 0x83},  {"reiserfs", 0x83}, {"xfs", 0x83},
};

}  // namespace

CMBRPartition::CMBRPartition(std::uint64_t firstBlock, std::uint64_t blockCount, std::uint64_t bytesPerBlock,
                             unsigned char typeByte, bool isBoot, tavo::String displayName, tavo::String fileSystem,
                             tavo::String label, tavo::String serialNumber, const tavo::String& devicePath)
    : CPartition(firstBlock, blockCount, bytesPerBlock, FORMAT_MBR, isHiddenMBRType(typeByte), std::move(displayName),
                 std::move(fileSystem), std::move(label), std::move(serialNumber), devicePath),
      mbrType(typeByte),
      boot(isBoot) {}

CMBRPartition::CMBRPartition(std::uint64_t firstBlock, std::uint64_t blockCount, std::uint64_t bytesPerBlock,
                             unsigned char typeByte, bool isBoot)
    : CPartition(firstBlock, blockCount, bytesPerBlock, FORMAT_MBR, isHiddenMBRType(typeByte)),
      mbrType(typeByte),
      boot(isBoot) {}

CMBRPartition::CMBRPartition(const CMBRPartition& other) = default;
CMBRPartition::CMBRPartition(CMBRPartition&& other) = default;
CMBRPartition& CMBRPartition::operator=(const CMBRPartition& other) = default;
CMBRPartition& CMBRPartition::operator=(CMBRPartition&& other) = default;
CMBRPartition::~CMBRPartition() = default;

unsigned char CMBRPartition::getMBRType() const { return mbrType; }

bool CMBRPartition::isBootPartition() const { return boot; }

// Only the two plain extended types hold logical partitions, as Windows has it; the Linux extended type 0x85 and
// the hidden extended types do not count.
bool CMBRPartition::isContainerPartition() const {
  return mbrType == mbr::kExtendedCHSType || mbrType == mbr::kExtendedLBAType;
}

bool CMBRPartition::isExtendedPartition() const { return isExtendedMBRType(mbrType); }

bool CMBRPartition::isExtendedMBRType(unsigned char mbrType) { return mbr::isExtendedType(mbrType); }

bool CMBRPartition::isHiddenMBRType(unsigned char mbrType) {
  return ((kHiddenTypeSet[mbrType / 64] >> (mbrType % 64)) & 1) != 0;
}

unsigned char CMBRPartition::getMBRTypeFromFileSystemString(const tavo::String& fileSystem) {
  const tavo::String lowerCaseName = fileSystem.lower();
  for (const FileSystemType& known : kFileSystemTypes) {
    if (lowerCaseName == known.lowerCaseName) {
      return known.mbrType;
    }
  }
  return kLinuxType;
}

}  // namespace quarn
