// The MBR layout writer against sfdisk: a layout with three logical partitions that sfdisk made, read by the
// operating-system reader and written onto a blank image of the same size, is the same layout to sfdisk (its dump
// and its verification) and to the system's view, down to the bytes of the MBR and of every extended boot record.
#include "writers/mbr_layout_writer_support.h"

#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quarn_test::runCommand;
using quarn_test::TempDirectory;

struct SfdiskLayout {
  const char* name;
  std::uint64_t diskBlocks;
  // Partitions inside the extended one become logical partitions 5 on. Each logical partition after the first
  // starts 2048 blocks after the previous one's end, where sfdisk places it and its record by default.
  const char* script;
};

const SfdiskLayout kLayouts[] = {
    {"lba_extended_within_cylinder_1023", 131072,
     "label: dos\nlabel-id: 0x5eed1234\n"
     "start=2048, size=10240, type=83, bootable\n"
     "start=12288, size=100000, type=f\n"
     "start=112288, size=8192, type=7\n"
     "start=14336, size=4096, type=83\n"
     "start=20480, size=4096, type=82\n"
     "start=26624, size=4096, type=83, bootable\n"},
    // 20 GiB: the extended partition and two logical partitions reach beyond cylinder 1023 of 255 heads.
    {"chs_extended_beyond_cylinder_1023", 41943040,
     "label: dos\nlabel-id: 0x0badcafe\n"
     "start=2048, size=20480, type=c\n"
     "start=22528, size=41920512, type=5\n"
     "start=24576, size=1048576, type=83\n"
     "start=1075200, size=20000000, type=7\n"
     "start=21077248, size=4096, type=8e\n"},
};

class MBRLayoutWriterSfdisk : public testing::TestWithParam<SfdiskLayout> {
 protected:
  // disk.img in each directory, so that sfdisk names the two alike.
  std::string imageIn(const TempDirectory& directory) const { return directory.getFilePath("disk.img"); }

  std::string sfdisk(const TempDirectory& directory, const std::string& options) const {
    return runCommand("cd '" + directory.getPath() + "' && sfdisk " + options + " disk.img");
  }

  TempDirectory source;
  TempDirectory target;
};

std::vector<unsigned char> blockOf(const std::string& path, std::uint64_t block) {
  std::vector<unsigned char> bytes(512);
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(block * 512));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

TEST_P(MBRLayoutWriterSfdisk, RewriteOntoABlankImageIsSfdisksLayout) {
  QUARN_REQUIRE_TOOL("sfdisk");
  const SfdiskLayout& layout = GetParam();
  quarn_test::makeSparseFile(imageIn(source), layout.diskBlocks * 512);
  runCommand("printf '%s' '" + std::string(layout.script) + "' | sfdisk -q --no-reread --no-tell-kernel '" +
             imageIn(source) + "'");
  quarn_test::makeSparseFile(imageIn(target), layout.diskBlocks * 512);

  tavo::P<quarn::CMBRPartitionTable> read = quarn_test::osTableOf(imageIn(source));
  ASSERT_TRUE(read);
  quarn_test::writeMBRLayout(imageIn(target), read.get(), layout.diskBlocks);

  EXPECT_EQ(sfdisk(target, "-d"), sfdisk(source, "-d"));
  EXPECT_EQ(sfdisk(target, "--verify"), sfdisk(source, "--verify"));
  std::vector<std::string> view = quarn_test::osViewOf(imageIn(source));
  ASSERT_FALSE(view.empty());
  EXPECT_EQ(view.back().substr(0, 2), "7@") << "three logical partitions";
  EXPECT_EQ(quarn_test::osViewOf(imageIn(target)), view);

  std::vector<std::uint64_t> tableSectors = quarn_test::tableSectorsOf(imageIn(source));
  EXPECT_EQ(tableSectors.size(), 4u) << "the MBR and three records";
  EXPECT_EQ(quarn_test::tableSectorsOf(imageIn(target)), tableSectors);
  for (std::uint64_t block : tableSectors) {
    EXPECT_EQ(blockOf(imageIn(target), block), blockOf(imageIn(source), block)) << "block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MBRLayoutWriterSfdisk, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<SfdiskLayout>& layout) { return layout.param.name; });

// The boot code in bytes 0 to 439 of block 0 stays; an extended partition without logical partitions gets an
// empty first record, as sfdisk writes it, over whatever its first block held.
TEST(MBRLayoutWriterBlocks, KeepsTheBootCodeAndEmptiesTheFirstRecordOfAnEmptyExtendedPartition) {
  QUARN_REQUIRE_TOOL("sfdisk");
  TempDirectory directory;
  std::string path = directory.getFilePath("disk.img");
  std::string reference = directory.getFilePath("sfdisk.img");
  quarn_test::makeSparseFile(path, 32768 * 512);
  quarn_test::makeSparseFile(reference, 32768 * 512);
  std::vector<unsigned char> bootCode(440);
  for (std::size_t i = 0; i < bootCode.size(); ++i) {
    bootCode[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  std::vector<unsigned char> staleRecord(512, 0xE5);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(reinterpret_cast<const char*>(bootCode.data()), static_cast<std::streamsize>(bootCode.size()));
    file.seekp(8192 * 512);
    file.write(reinterpret_cast<const char*>(staleRecord.data()), static_cast<std::streamsize>(staleRecord.size()));
  }
  tavo::P<quarn::CMBRPartitionTable> table =
      quarn_test::mbrTableOf(0x01020304, {{1, 2048, 4096, 0x83, false}, {2, 8192, 16384, 0x0F, false}});
  quarn_test::writeMBRLayout(path, table.get(), 32768);
  runCommand("printf 'label: dos\\nlabel-id: 0x01020304\\nstart=2048, size=4096, type=83\\n"
             "start=8192, size=16384, type=f\\n' | sfdisk -q --no-reread --no-tell-kernel '" +
             reference + "'");

  std::vector<unsigned char> block0 = blockOf(path, 0);
  EXPECT_EQ(std::vector<unsigned char>(block0.begin(), block0.begin() + 440), bootCode);
  std::vector<unsigned char> sfdiskBlock0 = blockOf(reference, 0);
  EXPECT_EQ(std::vector<unsigned char>(block0.begin() + 440, block0.end()),
            std::vector<unsigned char>(sfdiskBlock0.begin() + 440, sfdiskBlock0.end()));
  EXPECT_EQ(blockOf(path, 8192), blockOf(reference, 8192));
}

}  // namespace
