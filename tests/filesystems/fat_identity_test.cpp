// The FAT type, volume label and serial number of FAT boot sectors: volumes made by mkfs.fat compared with blkid,
// and sectors built field by field for the cluster counts where the type changes and the older boot records.
#include <quarn/filesystems.h>

#include "filesystems/boot_sector_builder.h"
#include "filesystems/header_test_support.h"
#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace quarn_test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// blkid's low-level probe of a volume as its KEY=value pairs.
std::map<std::string, std::string> probed(const std::string& volume) {
  std::istringstream lines(runCommand("blkid -p -o export '" + volume + "'"));
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(lines, line);) {
    // Splitting at the first '=' keeps any later one in the value; a line without one is skipped.
    std::size_t equals = line.find('=');
    if (equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return values;
}

std::string serialText(std::uint32_t serial) {
  // Nine characters and the terminating null fill the array exactly. Zero padding keeps both
  // halves four digits wide: 0x0012ABCD gives "0012-ABCD".
  char text[10];
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                static_cast<unsigned>(serial & 0xFFFF));
  return text;
}

struct LabelledVolume {
  const char* name;
  // Passed to -F, so the type is forced rather than chosen from the size; the expected type still
  // comes from blkid.
  int fatBits;
  std::uint64_t imageBytes;
  // mkfs.fat options that name the volume; empty for its defaults.
  const char* naming;
};

class FATIdentityFromTool : public testing::TestWithParam<LabelledVolume> {};

TEST_P(FATIdentityFromTool, AgreesWithBlkid) {
  QUARN_REQUIRE_TOOL("mkfs.fat");
  QUARN_REQUIRE_TOOL("blkid");
  const LabelledVolume& row = GetParam();
  TempDirectory directory;
  std::string image = directory.getFilePath("volume.img");
  // The file needs its full size first, because mkfs.fat is given no block count and takes the
  // size from the file.
  makeSparseFile(image, row.imageBytes);
  // The naming options go in unquoted so that the shell splits them; a label with a space brings
  // its own quotes.
  runCommand("mkfs.fat -F " + std::to_string(row.fatBits) + " " + row.naming + " '" + image + "'");
  // Not const, since the checks use operator[]: a tag blkid did not print reads as an empty
  // string, which then requires an empty label.
  std::map<std::string, std::string> expected = probed(image);

  // Only the boot sector is loaded, so the label is compared with LABEL_FATBOOT, not with the root
  // directory's.
  quarn::CFATHeader header = loaded<quarn::CFATHeader>(readFileStart(image, 512));
  EXPECT_EQ("FAT" + std::to_string(header.getFATType()), expected["VERSION"]);
  // blkid escapes a space in a value as "\ ".
  std::string label = expected["LABEL_FATBOOT"];
  for (std::size_t at = label.find("\\ "); at != std::string::npos; at = label.find("\\ ", at + 1)) {
    label.erase(at, 1);
  }
  EXPECT_EQ(header.getVolumeLabel().toUTF8(), label);
  EXPECT_EQ(serialText(header.getVolumeSerialNumber()), expected["UUID"]);
}

INSTANTIATE_TEST_SUITE_P(Volumes, FATIdentityFromTool,
                         testing::Values(LabelledVolume{"fat12", 12, 8 * kMiB, "-n BOOT12 -i 0012ABCD"},
                                         LabelledVolume{"fat16", 16, 64 * kMiB, "-n 'TWO WORDS' -i DEADBEEF"},
                                         LabelledVolume{"fat32", 32, 300 * kMiB, "-n ELEVENCHARS -i 00000001"},
                                         LabelledVolume{"fat32_without_a_label", 32, 300 * kMiB, ""},
                                         LabelledVolume{"fat32_of_few_clusters", 32, 16 * kMiB, "-n SMALL32"}),
                         RowName());

struct BuiltSector {
  const char* name;
  Sector (*make)();
  SectorChange change;
  int fatType;
  // Trailing padding is dropped but inner spaces stay, and the builders' "NO NAME" is expected as
  // an empty label.
  const char* label;
  std::uint32_t serial;
};

// The FAT16 sector's data area starts at sector 4 + 2 x 250 + 32 = 536, in clusters of 4 sectors.
SectorChange clusters(std::uint32_t count) {
  // Fits only makeFAT16Sector, which leaves the 16-bit sector count at zero. For 4085 clusters it
  // stores 536 + 16340 = 16876 sectors.
  return set32(32, 536 + count * 4);
}

class FATIdentityOfBuiltSector : public testing::TestWithParam<BuiltSector> {};

TEST_P(FATIdentityOfBuiltSector, ReadsTypeLabelAndSerial) {
  const BuiltSector& row = GetParam();
  Sector sector = row.make();
  row.change(sector);
  quarn::CFATHeader header = loaded<quarn::CFATHeader>(sector);
  EXPECT_EQ(header.getFATType(), row.fatType);
  EXPECT_EQ(header.getVolumeLabel().toUTF8(), row.label);
  EXPECT_EQ(header.getVolumeSerialNumber(), row.serial);
}

// The count separates FAT12 from FAT16 only: 65525 clusters in the FAT16 layout stay 16, and 1000
// in the FAT32 layout, whose data starts at 32 + 2 x 1000 = 2032, stay 32. Record signature 0x28
// gives a serial but no label, and 0 gives neither, even with "DATA" in the label bytes. The
// literals are split before "BER" because a hex escape would otherwise take in the B and E as
// digits.
INSTANTIATE_TEST_SUITE_P(
    Sectors, FATIdentityOfBuiltSector,
    testing::Values(
        BuiltSector{"last_fat12_count", makeFAT16Sector, clusters(4084), 12, "", 0x1234ABCD},
        BuiltSector{"first_fat16_count", makeFAT16Sector, clusters(4085), 16, "", 0x1234ABCD},
        BuiltSector{"last_fat16_count", makeFAT16Sector, clusters(65524), 16, "", 0x1234ABCD},
        BuiltSector{"fat16_sector_with_a_fat32_count", makeFAT16Sector, clusters(65525), 16, "", 0x1234ABCD},
        BuiltSector{"fat32_sector_with_a_fat12_count", makeFAT32Sector, set32(32, 2032 + 1000 * 8), 32, "",
                    0x1234ABCD},
        BuiltSector{"fat16_label", makeFAT16Sector, setBytes(43, "DATA       "), 16, "DATA", 0x1234ABCD},
        BuiltSector{"fat32_label", makeFAT32Sector, setBytes(71, "SYSTEM  ONE"), 32, "SYSTEM  ONE", 0x1234ABCD},
        BuiltSector{"control_bytes_in_label", makeFAT16Sector, setBytes(43, "A\tB\x7F       "), 16, "A?B?",
                    0x1234ABCD},
        BuiltSector{"code_page_437_label", makeFAT16Sector, setBytes(43, "\x90T\x90 \x9A" "BER\xE9\xFE\xFF"), 16,
                    "\u00C9T\u00C9 \u00DC" "BER\u0398\u25A0\u00A0", 0x1234ABCD},
        BuiltSector{"record_with_serial_only", makeFAT16Sector, both(set8(38, 0x28), setBytes(43, "DATA       ")),
                    16, "", 0x1234ABCD},
        BuiltSector{"no_extended_record", makeFAT32Sector, both(set8(66, 0), setBytes(71, "DATA       ")), 32, "",
                    0}),
    RowName());

}  // namespace
}  // namespace quarn_test
