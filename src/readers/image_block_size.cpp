// detectImageBlockSize: the block size a disk image was written with, from where its GPT headers lie.
#include <quarn/gpt.h>
#include <quarn/mbr.h>
#include <quarn/readers.h>

#include "formats/stream_alignment.h"

#include <tavo/buffer.h>

#include <cstddef>
#include <cstring>

namespace quarn {
namespace {

constexpr char kGPTSignature[] = "EFI PART";
constexpr std::size_t kGPTSignatureBytes = sizeof kGPTSignature - 1;
constexpr std::uint64_t kSmallBlock = 512;
constexpr std::uint64_t kLargeBlock = 4096;

// Whether the GPT header signature stands at position; an image that ends before it holds none.
bool hasSignatureAt(tavo::IInStream& stream, std::uint64_t position) {
  if (stream.getLength() < position || stream.getLength() - position < kGPTSignatureBytes) {
    return false;
  }
  stream.setPosition(position);
  tavo::TBuffer<unsigned char> bytes = readAligned(stream, kGPTSignatureBytes);
  return std::memcmp(bytes.getData(), kGPTSignature, kGPTSignatureBytes) == 0;
}

// Whether block 0 holds an MBR entry of the GPT protective type that the MBR parser accepts.
bool hasProtectiveEntry(tavo::IInStream& stream) {
  stream.setPosition(0);
  tavo::TBuffer<unsigned char> sector = readAligned(stream, static_cast<std::size_t>(kSmallBlock));
  int acceptedEntryCount = 0;
  bool protectiveEntryFound = false;
  parseMBRSector(sector.getData(), static_cast<int>(kSmallBlock), acceptedEntryCount, protectiveEntryFound);
  return protectiveEntryFound;
}

// Whether a valid header in the image's last block of blockSize bytes says it lies there: a header's CRC alone
// does not tell its block size, its own LBA does.
bool hasAlternateHeader(tavo::IInStream& stream, std::uint64_t blockSize) {
  std::uint64_t blockCount = stream.getLength() / blockSize;
  if (blockCount < 2) {
    return false;
  }
  stream.setPosition((blockCount - 1) * blockSize);
  CGPTHeader header;
  header.load(stream);
  return header.isOK() && header.getCurrentLBA() == blockCount - 1;
}

}  // namespace

// A header at 4096 alone does not make a GPT disk of 4096-byte blocks: a disk repartitioned as an MBR keeps the
// header of its former GPT there. Only a protective entry in block 0 says the disk's table is a GPT.
std::uint64_t detectImageBlockSize(tavo::IInStream& stream) {
  if (hasSignatureAt(stream, kSmallBlock)) {
    return kSmallBlock;
  }
  if (!hasProtectiveEntry(stream)) {
    return kSmallBlock;
  }
  if (hasSignatureAt(stream, kLargeBlock)) {
    return kLargeBlock;
  }
  if (hasAlternateHeader(stream, kSmallBlock)) {
    return kSmallBlock;
  }
  if (hasAlternateHeader(stream, kLargeBlock)) {
    return kLargeBlock;
  }
  return kSmallBlock;
}

}  // namespace quarn
