// Fuzz target: the file system probe over a partition of a disk image, then its findings.
#include "fuzz_input.h"

#include <quarn/filesystem_probe.h>

#include <tavo/streams.h>

// The first byte picks the block size (bit 0: 4096, else 512), the partition's first block (bits 1-2) and whether
// its length is the next eight bytes or the rest of the image (bit 3); the rest is the image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  std::uint8_t mode = input.takeByte();
  std::uint64_t declaredLength = input.takeUInt64();
  int blockSize = (mode & 1) != 0 ? 4096 : 512;
  std::uint64_t offset = static_cast<std::uint64_t>((mode >> 1) & 3) * blockSize;
  tavo::TBuffer<unsigned char> image = input.rest();
  std::uint64_t imageBytes = image.getUsed();
  std::uint64_t length = (mode & 8) != 0 ? declaredLength : (imageBytes > offset ? imageBytes - offset : 0);
  tavo::CBufferStream stream(image, 2.0);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, offset, length, blockSize);
  (void)probe.getFileSystemName().toUTF8();
  (void)probe.getLabel().toUTF8();
  (void)probe.getUUID().toUTF8();
  return 0;
}
