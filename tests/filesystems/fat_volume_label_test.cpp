// The FAT label the probe gives: the root directory's volume entry, as the systems that mount the volume show it,
// over volumes made by mkfs.fat and relabelled by mlabel, with the boot sector's copy left stale or the entry deleted
// or removed as other systems leave them; compared with blkid's LABEL, or LABEL_FATBOOT where only the boot sector
// names the volume.
#include <quarn/filesystem_probe.h>

#include "filesystems/header_test_support.h"
#include "support/tool_image.h"

#include <tavo/disk_stream.h>
#include <tavo/string.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quarn_test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

enum class Change { kNone, kStaleBootLabel, kBootLabelNoName, kRootEntryDeleted, kRootEntryRemoved };

struct LabelCase {
  const char* name;
  int fatBits;
  std::uint64_t imageBytes;
  // The label mkfs.fat writes to both places, and the one mlabel writes to both after it; empty for none.
  const char* formatLabel;
  const char* relabel;
  Change change;
  const char* expected;
  // blkid's tag that gives the same label; empty where blkid shows other bytes.
  const char* blkidTag;
};

std::string paddedLabel(const std::string& label) {
  return label + std::string(11 - label.size(), ' ');
}

std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeAt(const std::string& path, std::uint64_t offset, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The root directory's entry for the label: its name, then the volume ID attribute.
std::uint64_t rootEntryOffset(const std::string& path, const std::string& label) {
  std::uint64_t offset = fileBytes(path).find(paddedLabel(label) + "\x08", 512);
  EXPECT_NE(offset, std::string::npos) << "no root directory entry for " << label;
  return offset;
}

void applyChange(const std::string& image, const LabelCase& row) {
  std::uint64_t bootLabel = row.fatBits == 32 ? 71 : 43;
  std::string entryLabel = *row.relabel != '\0' ? row.relabel : row.formatLabel;
  switch (row.change) {
    case Change::kNone:
      break;
    case Change::kStaleBootLabel:
      writeAt(image, bootLabel, paddedLabel(row.formatLabel));
      break;
    case Change::kBootLabelNoName:
      writeAt(image, bootLabel, paddedLabel("NO NAME"));
      break;
    case Change::kRootEntryDeleted:
      writeAt(image, rootEntryOffset(image, entryLabel), "\xE5");
      break;
    case Change::kRootEntryRemoved:
      writeAt(image, rootEntryOffset(image, entryLabel), std::string(32, '\0'));
      break;
  }
}

std::string blkidValue(const std::string& image, const std::string& tag) {
  std::string value = runCommandResult("blkid -p -s " + tag + " -o value '" + image + "'").output;
  return value.empty() ? value : value.substr(0, value.size() - 1);
}

class FATVolumeLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(FATVolumeLabel, IsTheRootDirectoryEntry) {
  const LabelCase& row = GetParam();
  QUARN_REQUIRE_TOOL("mkfs.fat");
  QUARN_REQUIRE_TOOL("blkid");
  if (*row.relabel != '\0') {
    QUARN_REQUIRE_TOOL("mlabel");
  }
  TempDirectory directory;
  std::string image = directory.getFilePath("volume.img");
  makeSparseFile(image, row.imageBytes);
  std::string naming = *row.formatLabel != '\0' ? std::string(" -n ") + row.formatLabel : std::string();
  runCommand("mkfs.fat -F " + std::to_string(row.fatBits) + naming + " '" + image + "'");
  if (*row.relabel != '\0') {
    // mlabel takes the label in the locale's encoding and writes it in its OEM code page.
    runCommand("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mlabel -i '" + image + "' ::" + row.relabel);
  }
  applyChange(image, row);

  tavo::CDiskStream stream(tavo::String(image.c_str()), tavo::IIOStream::ACCESS_READ, false);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, 0, std::filesystem::file_size(image), 512);
  EXPECT_EQ(probe.getLabel().toUTF8(), row.expected);
  // blkid gives a label's OEM bytes undecoded: it agrees on ASCII labels only.
  if (*row.blkidTag != '\0') {
    EXPECT_EQ(blkidValue(image, row.blkidTag), row.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, FATVolumeLabel,
    testing::Values(
        LabelCase{"fat12_relabelled_in_the_root_directory", 12, 8 * kMiB, "OLDLABEL", "NEWLABEL",
                  Change::kStaleBootLabel, "NEWLABEL", "LABEL"},
        LabelCase{"fat16_boot_sector_no_name", 16, 64 * kMiB, "", "WINLABEL", Change::kBootLabelNoName, "WINLABEL",
                  "LABEL"},
        LabelCase{"fat32_relabelled_in_the_root_directory", 32, 300 * kMiB, "OLDLABEL", "NEWLABEL",
                  Change::kStaleBootLabel, "NEWLABEL", "LABEL"},
        LabelCase{"fat16_root_entry_deleted", 16, 64 * kMiB, "GONE", "", Change::kRootEntryDeleted, "", "LABEL"},
        LabelCase{"fat32_root_entry_deleted", 32, 300 * kMiB, "GONE", "", Change::kRootEntryDeleted, "", "LABEL"},
        LabelCase{"fat12_no_root_entry", 12, 8 * kMiB, "BOOTONLY", "", Change::kRootEntryRemoved, "BOOTONLY",
                  "LABEL_FATBOOT"},
        LabelCase{"fat32_unlabelled", 32, 300 * kMiB, "", "", Change::kNone, "", "LABEL"},
        LabelCase{"fat16_oem_label", 16, 64 * kMiB, "", "'\u00C9T\u00C9 \u00DC" "BER'", Change::kNone,
                  "\u00C9T\u00C9 \u00DC" "BER", ""}),
    RowName());

}  // namespace
}  // namespace quarn_test
