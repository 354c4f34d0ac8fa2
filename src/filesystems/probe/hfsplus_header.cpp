// The HFS+ and HFSX volume header, 1024 bytes into the volume; its fields are big-endian. The label lives in the
// catalog file, beyond the probe's reads, and the volume stores no UUID of its own in the header.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/superblock_fields.h"

#include <cstdint>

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
  if (!known || !isPowerOfTwoBetween(be::load32(header + kBlockSize), 512, 1u << 31)) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_HFS_PLUS;
  return true;
}

}  // namespace quarn
