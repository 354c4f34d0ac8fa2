// detectImageBlockSize and the host's geometry on images partitioned by sgdisk and sfdisk at 512- and 4096-byte
// blocks, with their GPT headers damaged a signature at a time or a protective entry that Linux takes although the
// library's MBR parser does not, and on a disk repartitioned as an MBR over a former GPT.
#include "support/loop_device.h"
#include "support/tool_image.h"

#include <quarn/readers.h>

#include <tavo/disk_stream.h>
#include <tavo/string.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

using quarn_test::runCommand;

constexpr std::uint64_t kImageBytes = 32ull * 1024 * 1024;

enum class Damage {
  None,
  PrimarySignature,
  BothSignatures,
  RepartitionedAsMBR,
  // The protective entry keeps its type and its start at block 1, which is all Linux asks of it.
  ProtectiveLengthZero,
  ProtectiveCHSZero,
};

struct BlockSizeCase {
  const char* name;
  // The block size sgdisk writes the GPT with (through a loop device for 4096), or 0 for no table at all.
  unsigned gptBlockSize;
  Damage damage;
  std::uint64_t imageBytes;
  std::uint64_t expected;
};

void PrintTo(const BlockSizeCase& row, std::ostream* out) { *out << row.name; }

const BlockSizeCase kBlockSizeCases[] = {
    {"GPTOf512ByteBlocks", 512, Damage::None, kImageBytes, 512},
    {"GPTOf4096ByteBlocks", 4096, Damage::None, kImageBytes, 4096},
    {"DamagedPrimaryOf512ByteBlocks", 512, Damage::PrimarySignature, kImageBytes, 512},
    {"DamagedPrimaryOf4096ByteBlocks", 4096, Damage::PrimarySignature, kImageBytes, 4096},
    {"BothHeadersDamagedAt4096", 4096, Damage::BothSignatures, kImageBytes, 512},
    {"MBROverAFormerGPTOf4096ByteBlocks", 4096, Damage::RepartitionedAsMBR, kImageBytes, 512},
    {"ProtectiveEntryOfLength0At4096", 4096, Damage::ProtectiveLengthZero, kImageBytes, 4096},
    {"ProtectiveEntryWithoutCHSAt4096", 4096, Damage::ProtectiveCHSZero, kImageBytes, 4096},
    {"NoTable", 0, Damage::None, kImageBytes, 512},
    {"ImageShorterThanTwoLargeBlocks", 0, Damage::None, 1024, 512},
};

void zeroBytes(const std::string& image, std::uint64_t offset, std::size_t count) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(std::string(count, '\0').data(), static_cast<std::streamsize>(count));
}

class ImageBlockSize : public testing::TestWithParam<BlockSizeCase> {};

TEST_P(ImageBlockSize, FollowsWhereTheHeadersLie) {
  const BlockSizeCase& row = GetParam();
  QUARN_REQUIRE_TOOL("sgdisk");
  QUARN_REQUIRE_TOOL("sfdisk");
  quarn_test::TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, row.imageBytes);
  std::string create = "sgdisk -n 1:0:+4M -t 1:8300 ";
  if (row.gptBlockSize == 512) {
    runCommand(create + "'" + image + "'");
  } else if (row.gptBlockSize == 4096) {
    quarn_test::LoopDevice loop(image, 4096);
    QUARN_REQUIRE_LOOP_DEVICE(loop);
    runCommand(create + loop.getPath());
  }
  std::uint64_t block = row.gptBlockSize;
  if (row.damage == Damage::PrimarySignature || row.damage == Damage::BothSignatures) {
    zeroBytes(image, block, 8);
  }
  if (row.damage == Damage::BothSignatures) {
    zeroBytes(image, row.imageBytes - block, 8);
  }
  if (row.damage == Damage::ProtectiveLengthZero) {
    zeroBytes(image, 446 + 12, 4);
  }
  if (row.damage == Damage::ProtectiveCHSZero) {
    zeroBytes(image, 446 + 1, 3);
    zeroBytes(image, 446 + 5, 3);
  }
  if (row.damage == Damage::RepartitionedAsMBR) {
    runCommand("printf 'label: dos\\nstart=2048, size=8192, type=83\\n' | sfdisk --quiet '" + image + "'");
    ASSERT_EQ(runCommand("dd if='" + image + "' bs=8 count=1 skip=512 status=none"), "EFI PART")
        << "the former GPT's header is gone";
  }

  tavo::CDiskStream stream(tavo::String(image.c_str()), tavo::IIOStream::ACCESS_READ, false);
  EXPECT_EQ(quarn::detectImageBlockSize(stream), row.expected);
  // The host's geometry of the image file follows the same rule.
  EXPECT_EQ(quarn::CDiskGeometry::readFromDisk(tavo::String(image.c_str()))->getBlockSize(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(ToolImages, ImageBlockSize, testing::ValuesIn(kBlockSizeCases),
                         [](const testing::TestParamInfo<BlockSizeCase>& row) { return row.param.name; });

}  // namespace
