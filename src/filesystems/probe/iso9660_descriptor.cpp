// The ISO 9660 primary volume descriptor, found in the descriptor set that starts at the 16th 2048-byte sector.
#include "filesystems/probe/format_probes.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace quarn {
namespace {

constexpr std::uint64_t kSectorBytes = 2048;
constexpr std::uint64_t kFirstDescriptorSector = 16;
// Descriptors up to the end of the probe's prefix; a real set has a handful before its terminator.
constexpr std::uint64_t kMaxDescriptors = probe_limits::kPrefixBytes / kSectorBytes - kFirstDescriptorSector;
constexpr std::size_t kType = 0;
constexpr std::size_t kStandardID = 1;
constexpr std::size_t kVersion = 6;
constexpr std::size_t kVolumeID = 40;
constexpr std::size_t kVolumeIDBytes = 32;
// The creation time: 16 digits, "YYYYMMDDHHMMSScc", then a time zone byte.
constexpr std::size_t kCreationTime = 813;
constexpr std::size_t kCreationTimeDigits = 16;
const char kStandardIDText[] = "CD001";
constexpr unsigned char kPrimaryDescriptor = 1;
constexpr unsigned char kSetTerminator = 255;

// Digits in pairs joined by '-' ("2026-12-25-06-50-53-00"); empty when the time is not recorded (all zeros).
std::string creationTimeText(const unsigned char* digits) {
  const unsigned char* end = digits + kCreationTimeDigits;
  if (std::all_of(digits, end, [](unsigned char c) { return c == '0' || c == 0; }) ||
      !std::all_of(digits, end, [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    return std::string();
  }
  std::string text(digits, digits + 4);
  for (const unsigned char* pair = digits + 4; pair < end; pair += 2) {
    text += '-';
    text.append(pair, pair + 2);
  }
  return text;
}

const unsigned char* primaryDescriptor(ProbeWindow& window) {
  for (std::uint64_t index = 0; index < kMaxDescriptors; ++index) {
    const unsigned char* descriptor = window.prefix((kFirstDescriptorSector + index) * kSectorBytes, kSectorBytes);
    if (descriptor == nullptr || !hasMagic(descriptor + kStandardID, kStandardIDText) || descriptor[kVersion] != 1 ||
        descriptor[kType] == kSetTerminator) {
      return nullptr;
    }
    if (descriptor[kType] == kPrimaryDescriptor) {
      return descriptor;
    }
  }
  return nullptr;
}

}  // namespace

bool probeISO9660(ProbeWindow& window, ProbeFindings& findings) {
  const unsigned char* descriptor = primaryDescriptor(window);
  if (descriptor == nullptr) {
    return false;
  }
  findings.fileSystem = CFileSystemProbe::FILE_SYSTEM_ISO9660;
  findings.label = byteLabelText(descriptor + kVolumeID, kVolumeIDBytes);
  findings.uuid = creationTimeText(descriptor + kCreationTime);
  return true;
}

}  // namespace quarn
