// Fuzz target: CGPTPartitionTableEntry::load with an entry size from the input, and getName.
#include "fuzz_input.h"

#include <quarn/gpt.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  // Entry sizes around the 128-byte minimum and up to 1 KiB, the range real tables use and a little beyond.
  int entrySize = 64 + (input.takeByte() | ((input.takeByte() & 3) << 8));
  tavo::TBuffer<unsigned char> bytes = input.rest();
  tavo::CBufferStream stream(bytes, 2.0);
  quarn::CGPTPartitionTableEntry entry;
  try {
    entry.load(stream, entrySize);
  } catch (const tavo::CError&) {
    return 0;
  }
  (void)entry.getPartitionType().toString();
  (void)entry.getPartitionID().toString();
  (void)entry.getFirstLBA();
  (void)entry.getLastLBA();
  (void)entry.getAttributeFlags();
  (void)entry.getName().toUTF8();
  return 0;
}
