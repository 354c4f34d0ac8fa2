// The NTFS volume name: the $VOLUME_NAME attribute of MFT record 3, the $Volume file, after its fix-ups.
#include "filesystems/probe/volume_labels.h"

#include "filesystems/probe/identity_text.h"
#include "filesystems/probe/superblock_fields.h"

#include <cstdint>
#include <vector>

namespace quarn {
namespace {

constexpr std::uint64_t kVolumeRecordNumber = 3;
// Records of 1 KiB as a rule, 4 KiB on some large-sector volumes; the piece bounds the rest.
constexpr std::uint64_t kMinRecordBytes = 512;
const char kRecordMagic[] = "FILE";
constexpr std::size_t kUpdateSequenceOffset = 4;
constexpr std::size_t kUpdateSequenceCount = 6;
constexpr std::size_t kFirstAttributeOffset = 20;
// The update sequence protects the last two bytes of every 512 bytes of a record.
constexpr std::size_t kUpdateStride = 512;
constexpr std::uint32_t kVolumeNameAttribute = 0x60;
constexpr std::uint32_t kEndOfAttributes = 0xFFFFFFFF;
constexpr std::size_t kResidentHeaderBytes = 24;
constexpr std::size_t kAttributeLength = 4;
constexpr std::size_t kNonResidentFlag = 8;
constexpr std::size_t kValueLength = 16;
constexpr std::size_t kValueOffset = 20;

// A byte of 0x01 to 0x7F counts clusters; a negative one, -n, gives 2^n bytes.
std::uint64_t recordBytes(const CNTFSBootSector& bootSector) {
  auto field = static_cast<signed char>(bootSector.getRaw().clustersPerFileRecord[0]);
  if (field > 0) {
    return static_cast<std::uint64_t>(field) * static_cast<std::uint64_t>(bootSector.getClusterSizeBytes());
  }
  return field < 0 && field > -32 ? std::uint64_t{1} << -field : 0;
}

// Puts back the bytes the update sequence array holds for each stride; false when the record is torn.
bool applyFixUps(std::vector<unsigned char>& record) {
  std::size_t arrayOffset = le::load16(record.data() + kUpdateSequenceOffset);
  std::size_t count = le::load16(record.data() + kUpdateSequenceCount);
  if (count != record.size() / kUpdateStride + 1 || arrayOffset > record.size() - 2 * count) {
    return false;
  }
  const unsigned char* sequence = record.data() + arrayOffset;
  for (std::size_t i = 1; i < count; ++i) {
    unsigned char* strideEnd = record.data() + i * kUpdateStride - 2;
    if (strideEnd[0] != sequence[0] || strideEnd[1] != sequence[1]) {
      return false;
    }
    strideEnd[0] = sequence[2 * i];
    strideEnd[1] = sequence[2 * i + 1];
  }
  return true;
}

// Walks the attributes, each at least a resident header long, so the walk ends within the record.
std::string volumeNameOf(const std::vector<unsigned char>& record) {
  std::size_t position = le::load16(record.data() + kFirstAttributeOffset);
  while (position <= record.size() - kResidentHeaderBytes) {
    const unsigned char* attribute = record.data() + position;
    std::uint32_t type = le::load32(attribute);
    std::uint32_t length = le::load32(attribute + kAttributeLength);
    if (type == kEndOfAttributes || length < kResidentHeaderBytes || length > record.size() - position) {
      break;
    }
    std::uint32_t valueLength = le::load32(attribute + kValueLength);
    std::uint32_t valueOffset = le::load16(attribute + kValueOffset);
    if (type == kVolumeNameAttribute && attribute[kNonResidentFlag] == 0 && valueOffset <= length &&
        valueLength <= length - valueOffset) {
      return utf16LabelText(attribute + valueOffset, valueLength / 2, false);
    }
    position += length;
  }
  return std::string();
}

}  // namespace

std::string ntfsVolumeName(ProbeWindow& window, const CNTFSBootSector& bootSector) {
  std::uint64_t size = recordBytes(bootSector);
  if (size < kMinRecordBytes || size > probe_limits::kMaxPieceBytes) {
    return std::string();
  }
  // The MFT's offset is at most 2^63 and three records at most 12 KiB: the sum fits 64 bits.
  std::uint64_t offset = static_cast<std::uint64_t>(bootSector.getMFTOffsetBytes()) + kVolumeRecordNumber * size;
  const unsigned char* bytes = window.piece(offset, static_cast<std::size_t>(size));
  if (bytes == nullptr || !hasMagic(bytes, kRecordMagic)) {
    return std::string();
  }
  std::vector<unsigned char> record(bytes, bytes + size);
  return applyFixUps(record) ? volumeNameOf(record) : std::string();
}

}  // namespace quarn
