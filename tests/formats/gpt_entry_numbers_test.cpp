// Entry numbers and unique GUIDs from the GPT loading on disks built from fields: an entry's index + 1 whatever
// the entry size, unused entries before it, or the piece of the array it is read in.
#include "support/aligned_stream.h"
#include "support/sector_builder.h"
#include "support/table_extents.h"

#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using quarn_test::GptEntryFields;

struct NumberCase {
  const char* name;
  std::uint32_t entryCount;
  std::uint32_t entrySize;
  std::size_t blockSize;
  // The array index of the one used entry beside entry 0.
  std::size_t usedIndex;
};

// A loading piece holds 1 MiB, 8192 entries of 128 bytes: index 10000 lies in the second piece.
const NumberCase kNumberCases[] = {
    {"last_of_128", 128, 128, 512, 127},
    {"entries_of_256_bytes", 128, 256, 512, 77},
    {"blocks_of_4096_bytes", 128, 128, 4096, 64},
    {"second_piece_of_the_array", 16384, 128, 512, 10000},
};

class GPTEntryNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(GPTEntryNumbers, AreTheIndexPlusOne) {
  const NumberCase& row = GetParam();
  quarn_test::GptDisk disk;
  disk.blockSize = row.blockSize;
  disk.entryCount = row.entryCount;
  disk.entrySize = row.entrySize;
  disk.lengthBlocks = 2 * disk.arrayBlocks() + 4096;
  disk.entries.resize(row.usedIndex + 1);
  disk.entries[0] = quarn_test::usedGptEntry(2048, 2099, u"first", 0x51);
  disk.entries[row.usedIndex] = quarn_test::usedGptEntry(2100, 2199, u"second", 0x52);

  tavo::P<quarn_test::CAlignedTestStream> stream(new quarn_test::CAlignedTestStream(disk.image(), 1, 1));
  tavo::P<quarn::CGPTPartitionTable> table(new quarn::CGPTPartitionTable(tavo::CUniqueID()));
  table->readFromDiskStream(*stream, static_cast<int>(row.blockSize), disk.lengthBlocks, true, true, false);

  std::vector<tavo::P<quarn::CGPTPartition>> partitions = quarn_test::partitionsOf<quarn::CGPTPartition>(*table);
  ASSERT_EQ(partitions.size(), 2u);
  EXPECT_EQ(partitions[0]->getEntryNumber(), 1u);
  EXPECT_EQ(partitions[1]->getEntryNumber(), row.usedIndex + 1);
  EXPECT_EQ(partitions[0]->getGPTID(), quarn_test::guidFromSeed(0x51));
  EXPECT_EQ(partitions[1]->getGPTID(), quarn_test::guidFromSeed(0x52));
}

INSTANTIATE_TEST_SUITE_P(Arrays, GPTEntryNumbers, testing::ValuesIn(kNumberCases),
                         [](const testing::TestParamInfo<NumberCase>& row) { return row.param.name; });

}  // namespace
