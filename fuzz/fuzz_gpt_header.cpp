// Fuzz target: CGPTHeader::load, isOK and every getter.
#include "fuzz_input.h"

#include <quarn/gpt.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

// The whole input becomes the stream, with no mode byte in front. The getters, isOK and both CRC
// functions then run on whatever load left in the header, whether or not isOK accepts it. Nothing
// is caught, so an exception from any step ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  tavo::TBuffer<unsigned char> bytes = input.rest();
  tavo::CBufferStream stream(bytes, 2.0);
  quarn::CGPTHeader header;
  header.load(stream);
  (void)header.isOK();
  (void)header.getCurrentLBA();
  (void)header.getOtherLBA();
  (void)header.getFirstUsableLBA();
  (void)header.getLastUsableLBA();
  (void)header.getDiskID().toString();
  (void)header.getEntryArrayStartLBA();
  (void)header.getEntryCount();
  (void)header.getEntrySize();
  (void)header.getEntryArrayCRC();
  (void)header.getRevision();
  (void)quarn::CGPTHeader::calcHeaderCRC(header.getBuffer());
  (void)quarn::CGPTHeader::calcEntryArrayCRC(header.getBuffer());
  return 0;
}
