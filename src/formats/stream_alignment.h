// What a stream demands of reads (size granule, buffer alignment), and reads that keep to it.
#pragma once

#include <tavo/buffer.h>
#include <tavo/streams.h>

#include <cstddef>

namespace quarn {

struct StreamAlignment {
  int sizeGranule;
  int memoryAlign;
};

inline StreamAlignment getStreamAlignment(const tavo::IStreamBase& stream) {
  int sizeGranule = 1;
  int memoryAlign = 1;
  int positionGranule = 1;
  tavo::IAlignedStreamBase::getAlignInfo(stream, sizeGranule, memoryAlign, positionGranule);
  return StreamAlignment{sizeGranule, memoryAlign};
}

// byteCount bytes rounded up to the stream's granule, read at its position into a buffer aligned as it needs.
// The buffer is not zeroed first: the read sets every byte, zero where the stream ends.
inline tavo::TBuffer<unsigned char> readAligned(tavo::IInStream& stream, std::size_t byteCount) {
  StreamAlignment alignment = getStreamAlignment(stream);
  auto buffer = tavo::TBuffer<unsigned char>::forOverwrite(tavo::roundUpToGranule(byteCount, alignment.sizeGranule),
                                                           alignment.memoryAlign);
  stream.read(buffer.getData(), buffer.getUsed());
  return buffer;
}

}  // namespace quarn
