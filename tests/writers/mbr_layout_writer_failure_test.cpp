// An MBR layout write interrupted at each of its writes in turn leaves the old layout (the old MBR in place until
// the last write) or, once every write is done, the new one; a device that drops what it is given is caught by
// the read back.
#include "writers/mbr_layout_writer_support.h"

#include "support/failing_stream.h"
#include "support/tool_image.h"

#include <tavo/base.h>
#include <tavo/buffer.h>
#include <tavo/errors.h>
#include <tavo/streams.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quarn_test::PlannedPartition;

constexpr std::uint64_t kDiskBlocks = 32768;

// A disk in memory that lets a number of writes through and then fails every further one, having moved no byte,
// as a device that is pulled out does; or, dropping, takes every write and keeps none, as a failing medium may.
class CWriteLimitedStream : public tavo::CBase, public tavo::IIOStream {
 public:
  CWriteLimitedStream(tavo::TBuffer<unsigned char>& disk, int writesLetThrough, bool dropping)
      : bytes(disk), writesLeft(writesLetThrough), drops(dropping) {}

  std::uint64_t getPosition() const override { return position; }
  std::uint64_t getLength() const override { return bytes.getUsed(); }
  bool isEOF() const override { return position >= bytes.getUsed(); }
  void setPosition(std::uint64_t newPosition) override { position = newPosition; }
  std::size_t read(void* buffer, std::size_t byteCount) override {
    std::size_t copied = position < bytes.getUsed()
                             ? std::min(byteCount, bytes.getUsed() - static_cast<std::size_t>(position))
                             : 0;
    std::memcpy(buffer, bytes.getData() + position, copied);
    std::memset(static_cast<unsigned char*>(buffer) + copied, 0, byteCount - copied);
    position += byteCount;
    return copied;
  }
  std::size_t write(const void* buffer, std::size_t byteCount, int) override {
    if (writesLeft == 0) {
      throw tavo::CError(quarn_test::CFailingStream::kFailureMessage);
    }
    --writesLeft;
    if (!drops && position + byteCount <= bytes.getUsed()) {
      std::memcpy(bytes.getData() + position, buffer, byteCount);
    }
    position += byteCount;
    return byteCount;
  }

 private:
  tavo::TBuffer<unsigned char>& bytes;
  int writesLeft;
  bool drops;
  std::uint64_t position = 0;
};

// Logical partitions 5 to 7 in an extended partition over the old layout's partition 2.
std::vector<PlannedPartition> newLayout() {
  return {{1, 2048, 4096, 0x83, true},
          {2, 8192, 20480, 0x0F, false},
          {5, 10240, 2048, 0x83, false},
          {6, 14336, 2048, 0x82, false},
          {7, 18432, 2048, 0x07, false}};
}

tavo::TBuffer<unsigned char> fileBytes(const std::string& path) {
  std::vector<unsigned char> start = quarn_test::readFileStart(path, kDiskBlocks * 512);
  tavo::TBuffer<unsigned char> bytes(start.size(), -1);
  std::memcpy(bytes.getData(), start.data(), start.size());
  return bytes;
}

void saveBytes(const std::string& path, const tavo::TBuffer<unsigned char>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.getData()), static_cast<std::streamsize>(bytes.getUsed()));
}

class MBRLayoutWriterFailure : public testing::Test {
 protected:
  // The old layout, two primary partitions, as sfdisk makes it; its bytes.
  tavo::TBuffer<unsigned char> oldDisk() {
    quarn_test::makeSparseFile(path, kDiskBlocks * 512);
    quarn_test::runCommand("printf 'label: dos\\nlabel-id: 0x01d01d\\nstart=2048, size=4096, type=83\\n"
                           "start=8192, size=20480, type=7\\n' | sfdisk -q --no-reread --no-tell-kernel '" +
                           path + "'");
    return fileBytes(path);
  }

  std::vector<std::string> viewOf(const tavo::TBuffer<unsigned char>& disk) {
    saveBytes(path, disk);
    return quarn_test::osViewOf(path);
  }

  quarn_test::TempDirectory directory;
  std::string path = directory.getFilePath("disk.img");
};

TEST_F(MBRLayoutWriterFailure, EachInterruptedWriteLeavesTheOldLayout) {
  QUARN_REQUIRE_TOOL("sfdisk");
  const tavo::TBuffer<unsigned char> old = oldDisk();
  std::vector<std::string> oldView = viewOf(old);
  ASSERT_EQ(oldView.size(), 3u) << "the signature and two partitions";
  quarn::CMBRLayoutWriter writer;
  writer.setMBRPartitionTable(quarn_test::mbrTableOf(0x4E3E3E3E, newLayout()).get());
  quarn::CDiskGeometry geometry(kDiskBlocks, 512);

  // Three records and the MBR.
  constexpr int kWrites = 4;
  for (int letThrough = 0; letThrough < kWrites; ++letThrough) {
    SCOPED_TRACE(letThrough);
    tavo::TBuffer<unsigned char> disk = old;
    CWriteLimitedStream target(disk, letThrough, false);
    EXPECT_EQ(quarn_test::thrownMessage([&] { writer.write(target, geometry); }),
              quarn_test::CFailingStream::kFailureMessage);
    EXPECT_EQ(std::memcmp(disk.getData(), old.getData(), 512), 0) << "the old MBR";
    EXPECT_EQ(viewOf(disk), oldView);
  }
  tavo::TBuffer<unsigned char> disk = old;
  CWriteLimitedStream target(disk, kWrites, false);
  writer.write(target, geometry);
  std::vector<std::string> newView = viewOf(disk);
  EXPECT_EQ(newView, (std::vector<std::string>{"signature 1312702014", "1@2048+4096 type 131 boot",
                                               "2@8192+20480 type 15", "5@10240+2048 type 131",
                                               "6@14336+2048 type 130", "7@18432+2048 type 7"}));
}

TEST_F(MBRLayoutWriterFailure, ADeviceThatDropsTheWritesIsCaughtByTheReadBack) {
  tavo::TBuffer<unsigned char> disk(kDiskBlocks * 512, -1);
  CWriteLimitedStream target(disk, 100, true);
  quarn::CMBRLayoutWriter writer;
  writer.setMBRPartitionTable(quarn_test::mbrTableOf(1, newLayout()).get());
  EXPECT_EQ(quarn_test::thrownMessage([&] { writer.write(target, quarn::CDiskGeometry(kDiskBlocks, 512)); }),
            "Block 8192 does not read back as the MBR layout wrote it.");
}

}  // namespace
