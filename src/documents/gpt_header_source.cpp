// The loading's choice of GPT header, made again through the public header class.
#include "gpt_header_source.h"

#include <cstdint>
#include <limits>

namespace quarn::documents {
namespace {

// Loads the header at block 1 and, only when that one is not valid, the header in the disk's last
// block. Each try moves the stream's position, which is not put back.
constexpr std::uint64_t kPrimaryHeaderBlock = 1;

tavo::P<quarn::CGPTHeader> validHeaderAt(tavo::IInStream& disk, std::uint64_t block, std::uint64_t blockSize) {
  tavo::P<quarn::CGPTHeader> header(new quarn::CGPTHeader());
  disk.setPosition(block * blockSize);
  header->load(disk);
  return header->isOK() ? header : tavo::P<quarn::CGPTHeader>();
}

}  // namespace

tavo::P<quarn::CGPTHeader> loadedGPTHeader(tavo::IInStream& disk, const quarn::CDiskGeometry& geometry) {
  std::uint64_t blockSize = geometry.getBlockSize();
  std::uint64_t blocks = geometry.getLength();
  // Block 1 needs a disk of two blocks, and the division below needs a nonzero block size.
  if (blockSize == 0 || blocks < 2) {
    return tavo::P<quarn::CGPTHeader>();
  }
  if (tavo::P<quarn::CGPTHeader> primary = validHeaderAt(disk, kPrimaryHeaderBlock, blockSize)) {
    return primary;
  }
  // Keeps the byte offset from wrapping: with 512-byte blocks, a last block above 2^55 - 1 gives
  // null.
  if (blocks - 1 > std::numeric_limits<std::uint64_t>::max() / blockSize) {
    return tavo::P<quarn::CGPTHeader>();
  }
  return validHeaderAt(disk, blocks - 1, blockSize);
}

}  // namespace quarn::documents
