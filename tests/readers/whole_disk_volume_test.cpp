// The raw reader and the operating-system reader, both by path over images made by the formatting and partitioning
// tools, agree on whether block 0 is an MBR or a volume formatted over the whole disk.
#include "support/table_extents.h"
#include "support/tool_image.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace {

using quarn::CMBRPartition;
using quarn_test::partitionsOf;

struct Block0Image {
  std::string name;
  std::string tool;
  // A shell command that makes the image "$IMG" out of a 64 MiB sparse file.
  std::string command;
  bool isMBR;
};

void PrintTo(const Block0Image& row, std::ostream* out) {
  *out << row.name;
}

class WholeDiskVolume : public ::testing::TestWithParam<Block0Image> {};

std::size_t mbrPartitionCount(quarn::IPartitionTableReader& reader) {
  return reader.getMBRTable() ? partitionsOf<CMBRPartition>(*reader.getMBRTable()).size() : 0;
}

TEST_P(WholeDiskVolume, RawAndOperatingSystemReadersAgree) {
  QUARN_REQUIRE_TOOL("sfdisk");
  QUARN_REQUIRE_TOOL(GetParam().tool.c_str());
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 64ull << 20);
  quarn_test::runCommand("IMG='" + image + "'; " + GetParam().command);

  quarn::CPartitionTableReader_Own raw;
  raw.readFromDisk(image.c_str());
  tavo::P<quarn::CVolumeDiskExtents> noVolumes(new quarn::CVolumeDiskExtents());
  tavo::P<quarn::IPartitionTableReader> os = quarn::IPartitionTableReader::newPartitionTableReader(noVolumes.get());
  os->readFromDisk(image.c_str());

  EXPECT_EQ(static_cast<bool>(raw.getMBRTable()), GetParam().isMBR);
  EXPECT_EQ(static_cast<bool>(os->getMBRTable()), GetParam().isMBR);
  EXPECT_FALSE(raw.getGPTTable());
  EXPECT_FALSE(os->getGPTTable());
  EXPECT_EQ(mbrPartitionCount(raw), mbrPartitionCount(*os));
}

// The partition table sfdisk writes, and a FAT32 volume written first, whose boot sector's bytes sfdisk keeps.
const std::string kMbrScript = "printf 'label: dos\\nstart=2048, size=4096, type=83\\n' | sfdisk --quiet \"$IMG\"";
const std::string kFat32 = "mkfs.fat -F 32 \"$IMG\"";

// Then overwrites the image's bytes at offset with those printf writes for bytes.
std::string thenPatch(int offset, const std::string& bytes) {
  return " && printf '" + bytes + "' | dd of=\"$IMG\" bs=1 seek=" + std::to_string(offset) + " conv=notrunc status=none";
}

INSTANTIATE_TEST_SUITE_P(
    Images, WholeDiskVolume,
    ::testing::Values(
        Block0Image{"fat12", "mkfs.fat", "mkfs.fat -F 12 \"$IMG\"", false},
        Block0Image{"fat16", "mkfs.fat", "mkfs.fat -F 16 \"$IMG\"", false},
        Block0Image{"fat32", "mkfs.fat", kFat32, false},
        // A sector size above 4096 bytes, which the FAT header takes.
        Block0Image{"fat32_8192_byte_sectors", "mkfs.fat", "mkfs.fat -F 32 -S 8192 \"$IMG\"", false},
        // Zeros in the label bytes that lie under the FAT32 root cluster and FSInfo fields: the FAT header
        // refuses the parameter block, so block 0 is an MBR without entries.
        Block0Image{"fat16_label_bytes_zero", "mkfs.fat",
                    "mkfs.fat -F 16 \"$IMG\"" + thenPatch(44, "\\000\\000\\000\\000\\000\\000"), true},
        Block0Image{"exfat", "mkfs.exfat", "mkfs.exfat \"$IMG\"", false},
        Block0Image{"ntfs", "mkntfs", "mkntfs -q -F -Q \"$IMG\"", false},
        Block0Image{"mbr", "sfdisk", kMbrScript, true},
        Block0Image{"fat32_then_mbr", "mkfs.fat", kFat32 + " && " + kMbrScript, true},
        // A status byte no partitioning tool writes makes the kept boot sector the disk's again.
        Block0Image{"fat32_then_mbr_odd_status", "mkfs.fat", kFat32 + " && " + kMbrScript + thenPatch(494, "\\101"),
                    false},
        // Boot code that begins with a jump, as boot loaders' does.
        Block0Image{"mbr_boot_code_with_jump", "sfdisk", kMbrScript + thenPatch(0, "\\353\\143\\220"), true},
        // mkfs.fat --mbr=y writes one entry over the whole disk into the volume's boot sector.
        Block0Image{"fat32_with_entry_over_the_disk", "mkfs.fat", "mkfs.fat -F 32 --mbr=y \"$IMG\"", true}),
    [](const ::testing::TestParamInfo<Block0Image>& row) { return row.param.name; });

}  // namespace
