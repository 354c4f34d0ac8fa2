// Fuzz target: the layout check over an image in memory, through the MBR, its extended boot record chains and
// both GPT headers and arrays. The first input byte picks the block size (512 or 4096) and whether the disk is as
// long as the image or longer (its last blocks then read as zeros); the next eight give that length.
#include "fuzz_input.h"

#include <quarn/layout_check.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  std::uint8_t mode = input.takeByte();
  std::uint64_t declaredLength = input.takeUInt64();
  std::uint64_t blockSize = (mode & 1) != 0 ? 4096 : 512;
  tavo::TBuffer<unsigned char> image = input.rest();
  std::uint64_t imageBlocks = image.getUsed() / blockSize;
  std::uint64_t diskLength = (mode & 2) != 0 ? declaredLength : imageBlocks;

  tavo::CBufferStream stream(image, 2.0);
  quarn::CLayoutCheck check;
  tavo::P<quarn::LayoutFindings> findings;
  try {
    findings = check.examineStream(stream, quarn::CDiskGeometry(diskLength, blockSize));
  } catch (const tavo::CError&) {
    return 0;
  }
  for (std::size_t i = 0; i < findings->getCount(); ++i) {
    const quarn::CLayoutFinding& finding = *(*findings)[i];
    (void)finding.getMessage().toUTF8();
    if (finding.getCode().isEmpty() || finding.getMessage().isEmpty()) {
      __builtin_trap();
    }
  }
  return 0;
}
