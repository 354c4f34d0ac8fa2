// Fuzz target: the layout check over an image in memory (fuzz::takeDiskImage), through the MBR, its extended boot
// record chains and both GPT headers and arrays.
#include "fuzz_input.h"

#include <quarn/layout_check.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  fuzz::DiskImage disk = fuzz::takeDiskImage(input);
  tavo::CBufferStream stream(disk.image, 2.0);
  quarn::CLayoutCheck check;
  tavo::P<quarn::LayoutFindings> findings;
  try {
    findings = check.examineStream(stream, quarn::CDiskGeometry(disk.diskLength, disk.blockSize));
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
