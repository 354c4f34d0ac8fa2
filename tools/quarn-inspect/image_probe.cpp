// Block size detection and file system recognition from the first bytes of an image.
#include "image_probe.h"

#include <tavo/buffer.h>

#include <cstring>

namespace quarn_inspect {
namespace {

constexpr char kGPTSignature[] = "EFI PART";
constexpr char kExFATName[] = "EXFAT   ";
constexpr std::size_t kExFATNameOffset = 3;

// Whether text stands offset bytes after position. The read starts at position, which callers keep at a block
// boundary, and has the sizes and the buffer alignment the stream demands.
bool textAt(tavo::IInStream& stream, std::uint64_t position, std::size_t offset, const char* text) {
  int sizeGranule = 1;
  int memoryAlign = 1;
  int positionGranule = 1;
  tavo::IAlignedStreamBase::getAlignInfo(stream, sizeGranule, memoryAlign, positionGranule);
  std::size_t textEnd = offset + std::strlen(text);
  tavo::TBuffer<unsigned char> buffer(tavo::roundUpToGranule(textEnd, sizeGranule), memoryAlign);
  stream.setPosition(position);
  std::size_t bytesRead = stream.read(buffer.getData(), buffer.getUsed());
  return bytesRead >= textEnd && std::memcmp(buffer.getData() + offset, text, textEnd - offset) == 0;
}

}  // namespace

std::uint64_t detectBlockSize(tavo::IInStream& stream) {
  for (std::uint64_t blockSize : {512u, 4096u}) {
    if (textAt(stream, blockSize, 0, kGPTSignature)) {
      return blockSize;
    }
  }
  return 512;
}

bool isExFATBootSector(tavo::IInStream& stream) {
  return textAt(stream, 0, kExFATNameOffset, kExFATName);
}

}  // namespace quarn_inspect
