// The stream that keeps quarn-inspect's reads: a repeated read gives what the disk gave, at no read of the disk,
// and the bytes it keeps stay within its bound.
#include "kept_reads_stream.h"

#include <tavo/buffer.h>
#include <tavo/streams.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using quarn::documents::KeptReadsStream;

// A disk in memory that counts the reads that reach it.
class CountingDisk : public tavo::CBufferStream {
 public:
  explicit CountingDisk(tavo::TBuffer<unsigned char>& bytes) : tavo::CBufferStream(bytes, 2.0) {}

  std::size_t read(void* into, std::size_t byteCount) override {
    ++reads;
    return tavo::CBufferStream::read(into, byteCount);
  }

  int reads = 0;
};

tavo::TBuffer<unsigned char> numberedBytes(std::size_t count) {
  tavo::TBuffer<unsigned char> bytes(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    bytes.getData()[i] = static_cast<unsigned char>(i * 7 + i / 256);
  }
  return bytes;
}

struct ReadResult {
  std::vector<unsigned char> bytes;
  std::size_t returned;
  std::uint64_t positionAfter;
};

ReadResult readAt(tavo::IInStream& stream, std::uint64_t position, std::size_t byteCount) {
  ReadResult result{std::vector<unsigned char>(byteCount, 0xEE), 0, 0};
  stream.setPosition(position);
  result.returned = stream.read(result.bytes.data(), byteCount);
  result.positionAfter = stream.getPosition();
  return result;
}

// Block 0, a block further in, a read that runs past the disk's end and one wholly beyond it: each repeat, and each
// read of some of the same bytes, gives the bytes, count and position the disk's own read gives, without reading
// the disk again.
TEST(KeptReadsStream, AReadOfBytesReadBeforeGivesWhatTheDiskGivesWithoutReadingIt) {
  tavo::TBuffer<unsigned char> bytes = numberedBytes(8192);
  CountingDisk disk(bytes);
  tavo::P<KeptReadsStream> stream(new KeptReadsStream(disk));
  struct Read {
    std::uint64_t position;
    std::size_t byteCount;
  };
  const Read reads[] = {{0, 1024}, {2048, 4096}, {7680, 1024}, {9000, 512}};
  // Within each read: all of it, its first half, its second half, and its last byte.
  const auto within = [](const Read& read) {
    return std::vector<Read>{read,
                             {read.position, read.byteCount / 2},
                             {read.position + read.byteCount / 2, read.byteCount / 2},
                             {read.position + read.byteCount - 1, 1}};
  };
  for (const Read& read : reads) {
    ReadResult first = readAt(*stream, read.position, read.byteCount);
    EXPECT_EQ(first.bytes, readAt(disk, read.position, read.byteCount).bytes);
    for (const Read& again : within(read)) {
      SCOPED_TRACE(std::to_string(again.position) + " + " + std::to_string(again.byteCount));
      ReadResult fromDisk = readAt(disk, again.position, again.byteCount);
      int readsBefore = disk.reads;
      ReadResult repeated = readAt(*stream, again.position, again.byteCount);
      EXPECT_EQ(disk.reads, readsBefore);
      EXPECT_EQ(repeated.bytes, fromDisk.bytes);
      EXPECT_EQ(repeated.returned, fromDisk.returned);
      EXPECT_EQ(repeated.positionAfter, fromDisk.positionAfter);
    }
  }
}

// Reads that begin before a kept read, run past its end or lie elsewhere.
TEST(KeptReadsStream, AReadOfOtherBytesGoesToTheDisk) {
  tavo::TBuffer<unsigned char> bytes = numberedBytes(8192);
  for (const auto& [position, byteCount] :
       {std::pair<std::uint64_t, std::size_t>{0, 1024}, {1024, 1024}, {511, 2}, {1535, 2}, {4096, 512}}) {
    SCOPED_TRACE(position);
    CountingDisk disk(bytes);
    tavo::P<KeptReadsStream> stream(new KeptReadsStream(disk));
    readAt(*stream, 512, 1024);
    int readsBefore = disk.reads;
    EXPECT_EQ(readAt(*stream, position, byteCount).bytes, readAt(disk, position, byteCount).bytes);
    EXPECT_EQ(disk.reads, readsBefore + 2);
  }
}

// Reads larger than a kept one go to the disk every time, and so do new reads once the budget is spent; what was
// kept before stays kept.
TEST(KeptReadsStream, KeepsNoMoreThanItsBound) {
  const std::size_t large = KeptReadsStream::kMaxKeptReadBytes;
  const std::size_t filling = KeptReadsStream::kKeptBytesBudget / large;
  tavo::TBuffer<unsigned char> bytes = numberedBytes((filling + 2) * large);
  CountingDisk disk(bytes);
  tavo::P<KeptReadsStream> stream(new KeptReadsStream(disk));
  readAt(*stream, 0, large + 512);
  readAt(*stream, 0, large + 512);
  EXPECT_EQ(disk.reads, 2);
  for (std::size_t i = 0; i <= filling; ++i) {
    readAt(*stream, i * large, large);
  }
  int readsBefore = disk.reads;
  readAt(*stream, 0, large);
  EXPECT_EQ(disk.reads, readsBefore);
  readAt(*stream, filling * large, large);
  EXPECT_EQ(disk.reads, readsBefore + 1);
}

TEST(KeptReadsStream, AfterStopKeepingEveryReadGoesToTheDisk) {
  tavo::TBuffer<unsigned char> bytes = numberedBytes(8192);
  CountingDisk disk(bytes);
  tavo::P<KeptReadsStream> stream(new KeptReadsStream(disk));
  readAt(*stream, 0, 512);
  stream->stopKeeping();
  for (std::uint64_t position : {0, 1024, 1024}) {
    int readsBefore = disk.reads;
    EXPECT_EQ(readAt(*stream, position, 512).bytes, readAt(disk, position, 512).bytes);
    EXPECT_EQ(disk.reads, readsBefore + 2);
  }
}

}  // namespace
