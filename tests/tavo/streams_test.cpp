// Stream alignment needs, granule rounding and CBufferStream.
#include <tavo/streams.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A stream that declares device-like needs, as an unbuffered disk does.
class CSectorStream : public tavo::CBufferStream, public tavo::IAlignedStreamBase {
 public:
  CSectorStream(tavo::TBuffer<unsigned char>& bytes, int declaredGranule)
      : tavo::CBufferStream(bytes, 2.0), granule(declaredGranule) {}
  // Reports one number for all three needs, unchecked, so that zero and negative values reach
  // getAlignInfo.
  void getStreamAlignInfo(int& sizeGranule, int& memoryAlign, int& positionGranule) const override {
    sizeGranule = granule;
    memoryAlign = granule;
    positionGranule = granule;
  }

 private:
  int granule;
};

struct AlignCase {
  int declared;
  int reported;
};

// A plain buffer stream declares no needs and gets 1 for each. Declared values pass through when
// positive, while 0 and -512 come back as 1, so callers can divide by the results.
TEST(StreamsTest, AlignInfoComesFromTheStreamOrIsOne) {
  tavo::TBuffer<unsigned char> bytes(16, -1);
  int size = 0;
  int memory = 0;
  int position = 0;
  tavo::IAlignedStreamBase::getAlignInfo(tavo::CBufferStream(bytes, 2.0), size, memory, position);
  EXPECT_EQ(1, size);
  EXPECT_EQ(1, memory);
  EXPECT_EQ(1, position);
  const AlignCase cases[] = {{4096, 4096}, {512, 512}, {0, 1}, {-512, 1}};
  for (const AlignCase& c : cases) {
    CSectorStream stream(bytes, c.declared);
    // Seen through this type the stream shows no alignment interface, so getAlignInfo has to find
    // it at run time.
    const tavo::IStreamBase& base = stream;
    tavo::IAlignedStreamBase::getAlignInfo(base, size, memory, position);
    EXPECT_EQ(c.reported, size) << c.declared;
    EXPECT_EQ(c.reported, memory) << c.declared;
    EXPECT_EQ(c.reported, position) << c.declared;
  }
}

TEST(StreamsTest, RoundUpToGranule) {
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::size_t byteCount;
    int granule;
    std::size_t rounded;
  };
  // The last row is the largest multiple of 4096 that fits: max - 4095 is already rounded and must
  // come back unchanged, without overflowing on the way.
  const Case cases[] = {{0, 512, 0}, {1, 512, 512}, {512, 512, 512}, {513, 512, 1024}, {92, 1, 92},
                        {max, 1, max}, {max - 4095, 4096, max - 4095}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.rounded, tavo::roundUpToGranule(c.byteCount, c.granule)) << c.byteCount << " " << c.granule;
  }
  // One byte more than that multiple would round up to max + 1, which does not fit, so it throws
  // instead of wrapping to 0.
  EXPECT_THROW(tavo::roundUpToGranule(max - 4094, 4096), tavo::CError);
  EXPECT_THROW(tavo::roundUpToGranule(max, 512), tavo::CError);
  EXPECT_THROW(tavo::roundUpToGranule(1, 0), tavo::CInvalidArgError);
}

tavo::TBuffer<unsigned char> bytesOf(const std::vector<unsigned char>& values) {
  tavo::TBuffer<unsigned char> buffer(values.size(), -1);
  std::memcpy(buffer.getData(), values.data(), values.size());
  return buffer;
}

TEST(StreamsTest, BufferStreamReadsAndZeroFillsPastTheEnd) {
  tavo::TBuffer<unsigned char> bytes = bytesOf({1, 2, 3, 4, 5});
  tavo::CBufferStream stream(bytes, 2.0);
  EXPECT_EQ(5u, stream.getLength());
  unsigned char target[4];
  EXPECT_EQ(4u, stream.read(target, 4));
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 3, 4}), std::vector<unsigned char>(target, target + 4));
  // Filled with 0xFF so that the zeros found after the read can only come from the stream.
  std::memset(target, 0xFF, sizeof(target));
  // One byte is left at position 4. The count and the position cover that byte alone, though the
  // other three bytes of the target are zeroed.
  EXPECT_EQ(1u, stream.read(target, 4));
  EXPECT_EQ((std::vector<unsigned char>{5, 0, 0, 0}), std::vector<unsigned char>(target, target + 4));
  EXPECT_TRUE(stream.isEOF());
  EXPECT_EQ(5u, stream.getPosition());

  // A position far past the end is allowed. Adding the 4 requested bytes to it would wrap around,
  // yet the read gives 0 bytes, zeroes the target and leaves the position alone.
  stream.setPosition(UINT64_MAX);
  std::memset(target, 0xFF, sizeof(target));
  EXPECT_EQ(0u, stream.read(target, 4));
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), std::vector<unsigned char>(target, target + 4));
  EXPECT_EQ(UINT64_MAX, stream.getPosition());
}

TEST(StreamsTest, BufferStreamWritesInPlaceAndGrowsWithZeroedGaps) {
  tavo::TBuffer<unsigned char> bytes = bytesOf({1, 2, 3, 4});
  tavo::CBufferStream stream(bytes, 2.0);
  const unsigned char patch[] = {9, 9};
  stream.setPosition(1);
  EXPECT_EQ(2u, stream.write(patch, 2, 0));
  EXPECT_EQ(3u, stream.getPosition());
  EXPECT_EQ(4u, bytes.getUsed());

  // Two bytes at 6 need 8 in all, and bytes 4 and 5, which were never written, must read as zero.
  // The stream works on the caller's own buffer, so the growth shows in bytes.
  stream.setPosition(6);
  EXPECT_EQ(2u, stream.write(patch, 2, 0));
  EXPECT_EQ(8u, bytes.getUsed());
  EXPECT_EQ(8u, bytes.getCapacity());
  EXPECT_EQ((std::vector<unsigned char>{1, 9, 9, 4, 0, 0, 9, 9}),
            std::vector<unsigned char>(bytes.getData(), bytes.getData() + 8));

  // Now 10 bytes are needed and the capacity is 8, so the factor 2.0 takes it to 16.
  EXPECT_EQ(2u, stream.write(patch, 2, 0));
  EXPECT_EQ(10u, stream.getLength());
  EXPECT_EQ(16u, bytes.getCapacity());
  EXPECT_EQ(10u, stream.getPosition());
}

TEST(StreamsTest, BufferStreamRefusesWritesBeyondTheAddressSpace) {
  tavo::TBuffer<unsigned char> bytes;
  tavo::CBufferStream stream(bytes, 2.0);
  const unsigned char one = 1;
  stream.setPosition(UINT64_MAX);
  // The end of this write, UINT64_MAX + 1, would wrap to 0 and look like a small one. The refusal
  // must leave the buffer untouched and the stream usable, as the write at 0 then shows.
  EXPECT_THROW(stream.write(&one, 1, 0), tavo::CError);
  EXPECT_EQ(0u, bytes.getUsed());
  stream.setPosition(0);
  EXPECT_EQ(1u, stream.write(&one, 1, 0));
  EXPECT_EQ(1u, bytes.getUsed());
}

}  // namespace
