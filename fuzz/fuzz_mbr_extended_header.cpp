// Fuzz target: CMBRExtendedPartitionHeader::load and its getters.
#include "fuzz_input.h"

#include <quarn/mbr.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

// Loads the header from the whole input and then calls the getters outside the try block. They
// also run after a rejected load, so they must cope with whatever state it leaves and must not
// throw.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  tavo::TBuffer<unsigned char> bytes = input.rest();
  tavo::CBufferStream stream(bytes, 2.0);
  quarn::CMBRExtendedPartitionHeader header;
  try {
    header.load(stream);
  } catch (const tavo::CError&) {
  }
  (void)header.getBootIndicator();
  (void)header.getPartitionType();
  (void)header.getPartitionOffsetBlocks();
  (void)header.getPartitionSizeBlocks();
  (void)header.getNextPartitionHeaderOffsetBlocks();
  (void)header.getHeaderSignature();
  return 0;
}
