// Fuzz target: CDiskSignatureReader for both table formats.
#include "fuzz_input.h"

#include <quarn/disk_signature.h>
#include <quarn/partitions.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

// The first input byte selects the block size (bit 0) and the table format (bit 1), so 3 means GPT
// with 4096-byte blocks; the remaining bytes are the disk. A tavo::CError from the constructor or
// the getter ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  std::uint8_t mode = input.takeByte();
  int blockSize = (mode & 1) != 0 ? 4096 : 512;
  auto format = (mode & 2) != 0 ? quarn::CPartition::FORMAT_GPT : quarn::CPartition::FORMAT_MBR;
  tavo::TBuffer<unsigned char> bytes = input.rest();
  tavo::CBufferStream stream(bytes, 2.0);
  try {
    quarn::CDiskSignatureReader reader(stream, format, blockSize);
    (void)reader.getDiskSignatureString().toUTF8();
  } catch (const tavo::CError&) {
  }
  return 0;
}
