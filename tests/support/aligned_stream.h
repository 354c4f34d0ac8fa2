// A test stream over bytes in memory that declares a chosen size granule and buffer alignment, like an unbuffered
// device, and records every read so that tests can check rounding, alignment and which blocks were touched.
#pragma once

#include <tavo/base.h>
#include <tavo/buffer.h>
#include <tavo/streams.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn_test {

class CAlignedTestStream : public tavo::CBase, public tavo::IInStream, public tavo::IAlignedStreamBase {
 public:
  struct Read {
    std::uint64_t position;
    std::size_t size;
    // The buffer's address was a multiple of the declared memory alignment.
    bool bufferAligned;
  };

  CAlignedTestStream(tavo::TBuffer<unsigned char> content, int granule = 1, int align = 1);

  std::uint64_t getPosition() const override;
  std::uint64_t getLength() const override;
  bool isEOF() const override;
  void setPosition(std::uint64_t position) override;
  // Bytes past the end read as zero.
  std::size_t read(void* buffer, std::size_t byteCount) override;
  void getStreamAlignInfo(int& sizeGranule, int& memoryAlign, int& positionGranule) const override;

  const std::vector<Read>& getReads() const;
  // Whether any read covered a byte of [offset, offset + length).
  bool wasRead(std::uint64_t offset, std::uint64_t length) const;
  // Whether every read had a size that is a multiple of the granule and an aligned buffer.
  bool allReadsAligned() const;
  void clearReads();
  tavo::TBuffer<unsigned char>& getBytes();

 private:
  tavo::TBuffer<unsigned char> bytes;
  int sizeGranule;
  int memoryAlign;
  std::uint64_t position;
  std::vector<Read> reads;
};

}  // namespace quarn_test
