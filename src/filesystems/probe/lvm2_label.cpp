// The LVM2 physical volume label: a "LABELONE" sector among the first four, naming itself by its sector number and
// checked by its CRC, which points to the PV header with the physical volume's UUID.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/superblock_fields.h"

#include <disk_layout/crc32.h>

#include <cstdint>
#include <string>

namespace quarn {
namespace {

constexpr std::size_t kSectorBytes = 512;
constexpr std::uint64_t kLabelSectors = 4;
const char kLabelMagic[] = "LABELONE";
const char kLVM2Type[] = "LVM2 001";
constexpr std::size_t kSectorNumber = 8;
constexpr std::size_t kCRC = 16;
// The CRC covers the label sector from here to its end.
constexpr std::size_t kCRCStart = 20;
constexpr std::size_t kHeaderOffset = 20;
constexpr std::size_t kType = 24;
constexpr std::size_t kUUIDBytes = 32;
// LVM's CRC-32 starts from its own value and is not inverted at the end.
constexpr std::uint32_t kCRCSeed = 0xf597a6cf;
// The 32 characters of the UUID are printed in groups of 6, 4, 4, 4, 4, 4 and 6.
constexpr std::size_t kUUIDGroupEnds[] = {6, 10, 14, 18, 22, 26};

std::uint32_t lvmCRC(const unsigned char* bytes, std::size_t count) {
  return ~disk_layout::crc32Update(~kCRCSeed, bytes, count);
}

std::string pvUUIDText(const unsigned char* id) {
  std::string text;
  for (std::size_t i = 0; i < kUUIDBytes; ++i) {
    for (std::size_t end : kUUIDGroupEnds) {
      if (i == end) {
        text += '-';
      }
    }
    text += static_cast<char>(id[i]);
  }
  return text;
}

bool isLabelAt(const unsigned char* sector, std::uint64_t number) {
  return hasMagic(sector, kLabelMagic) && le::load64(sector + kSectorNumber) == number &&
         hasMagic(sector + kType, kLVM2Type) &&
         le::load32(sector + kCRC) == lvmCRC(sector + kCRCStart, kSectorBytes - kCRCStart);
}

}  // namespace

bool probeLVM2(ProbeWindow& window, ProbeFindings& findings) {
  for (std::uint64_t number = 0; number < kLabelSectors; ++number) {
    const unsigned char* sector = window.prefix(number * kSectorBytes, kSectorBytes);
    if (sector == nullptr || !isLabelAt(sector, number)) {
      continue;
    }
    std::uint32_t headerOffset = le::load32(sector + kHeaderOffset);
    if (headerOffset < kType + 8 || headerOffset > kSectorBytes - kUUIDBytes) {
      return false;
    }
    findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_LVM2_MEMBER;
    findings.uuid = pvUUIDText(sector + headerOffset);
    return true;
  }
  return false;
}

}  // namespace quarn
