// CNTFSHeader: the values it is given, and a load that leaves the stream alone.
#include <quarn/filesystems.h>

#include "filesystems/header_test_support.h"
#include "support/aligned_stream.h"

#include <tavo/base.h>

#include <gtest/gtest.h>

#include <vector>

namespace quarn_test {
namespace {

TEST(NTFSHeader, GivesItsValuesAndReadsNothing) {
  tavo::P<quarn::IFileSystemHeader> header(new quarn::CNTFSHeader(4096, 512, 1000));
  std::vector<unsigned char> volume(4096, 0xEE);
  CAlignedTestStream stream(toBuffer(volume), 512, 512);
  stream.setPosition(512);
  header->load(stream);
  EXPECT_TRUE(stream.getReads().empty());
  EXPECT_EQ(stream.getPosition(), 512u);
  EXPECT_EQ(header->getClusterSizeBytes(), 4096);
  EXPECT_EQ(header->getSectorSizeBytes(), 512);
  EXPECT_EQ(header->getTotalClusterCount(), 1000);
  EXPECT_EQ(header->getFirstClusterOffsetBytes(), 0);
  EXPECT_EQ(header->getFirstClusterNumber(), 0);
}

// 2^40 clusters of 4 KiB: a count beyond 32 bits passes through whole.
TEST(NTFSHeader, KeepsA64BitClusterCount) {
  quarn::CNTFSHeader header(4096, 4096, 1ll << 40);
  quarn::CNTFSHeader copy(header);
  EXPECT_EQ(copy.getTotalClusterCount(), 1ll << 40);
  EXPECT_EQ(copy.getSectorSizeBytes(), 4096);
}

}  // namespace
}  // namespace quarn_test
