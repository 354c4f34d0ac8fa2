// File system recognition from the first bytes of an image.
#include "image_probe.h"

#include <quarn/filesystems.h>

#include <tavo/buffer.h>
#include <tavo/errors.h>

#include <cstdint>
#include <cstring>

namespace quarn_inspect {
namespace {

constexpr char kExFATName[] = "EXFAT   ";
constexpr char kNTFSName[] = "NTFS    ";
constexpr std::size_t kFileSystemNameOffset = 3;

// At least byteCount bytes at position, which callers keep at a block boundary, read with the sizes and the
// buffer alignment the stream demands; bytesRead tells how many the stream had.
tavo::TBuffer<unsigned char> bytesAt(tavo::IInStream& stream, std::uint64_t position, std::size_t byteCount,
                                     std::size_t& bytesRead) {
  int sizeGranule = 1;
  int memoryAlign = 1;
  int positionGranule = 1;
  tavo::IAlignedStreamBase::getAlignInfo(stream, sizeGranule, memoryAlign, positionGranule);
  tavo::TBuffer<unsigned char> buffer(tavo::roundUpToGranule(byteCount, sizeGranule), memoryAlign);
  stream.setPosition(position);
  bytesRead = stream.read(buffer.getData(), buffer.getUsed());
  return buffer;
}

// Whether text stands offset bytes after position.
bool textAt(tavo::IInStream& stream, std::uint64_t position, std::size_t offset, const char* text) {
  std::size_t textEnd = offset + std::strlen(text);
  std::size_t bytesRead = 0;
  tavo::TBuffer<unsigned char> buffer = bytesAt(stream, position, textEnd, bytesRead);
  return bytesRead >= textEnd && std::memcmp(buffer.getData() + offset, text, textEnd - offset) == 0;
}

}  // namespace

bool isExFATBootSector(tavo::IInStream& stream, std::uint64_t position) {
  return textAt(stream, position, kFileSystemNameOffset, kExFATName);
}

bool isNTFSBootSector(tavo::IInStream& stream, std::uint64_t position) {
  return textAt(stream, position, kFileSystemNameOffset, kNTFSName);
}

// exFAT and NTFS name themselves; a FAT boot sector is known by a BIOS parameter block the FAT header accepts.
const char* volumeBootSectorName(tavo::IInStream& stream) {
  if (isExFATBootSector(stream)) {
    return "exFAT";
  }
  if (isNTFSBootSector(stream)) {
    return "NTFS";
  }
  stream.setPosition(0);
  try {
    tavo::P<quarn::CFATHeader> header(new quarn::CFATHeader());
    header->load(stream);
    return "FAT";
  } catch (const tavo::CError&) {
    return nullptr;
  }
}

}  // namespace quarn_inspect
