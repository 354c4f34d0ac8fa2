// The private header of a Windows dynamic disk's LDM database, in the last block of the database's 1 MiB area: the
// GPT's LDM metadata partition, or the end of an MBR disk's dynamic partition (type 0x42), which runs to the disk's
// end. Its fields are big-endian; the disk's GUID and its disk group's name are stored as text.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <cstdint>

namespace quarn {
namespace {

constexpr std::size_t kHeaderBytes = 512;
const char kMagic[] = "PRIVHEAD";
constexpr std::size_t kMajorVersion = 0x0C;
constexpr std::size_t kMinorVersion = 0x0E;
constexpr std::size_t kDiskGUID = 0x30;
constexpr std::size_t kGUIDTextBytes = 36;
constexpr std::size_t kDiskGroupName = 0xF0;
constexpr std::size_t kDiskGroupNameBytes = 32;
// Version 2.11 (Windows 2000 and XP) and 2.12 (later ones).
constexpr std::uint16_t kMajor = 2;
constexpr std::uint16_t kFirstMinor = 11;
constexpr std::uint16_t kLastMinor = 12;

}  // namespace

bool probeLDM(ProbeWindow& window, ProbeFindings& findings) {
  std::uint64_t blockSize = window.getBlockSize();
  std::uint64_t length = window.getLengthBytes();
  if (length < blockSize) {
    return false;
  }
  const unsigned char* header = window.end(length / blockSize * blockSize - blockSize, kHeaderBytes);
  if (header == nullptr || !hasMagic(header, kMagic) || be::load16(header + kMajorVersion) != kMajor ||
      be::load16(header + kMinorVersion) < kFirstMinor || be::load16(header + kMinorVersion) > kLastMinor) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_LDM;
  findings.uuid = byteLabelText(header + kDiskGUID, kGUIDTextBytes);
  findings.label = byteLabelText(header + kDiskGroupName, kDiskGroupNameBytes);
  return true;
}

}  // namespace quarn
