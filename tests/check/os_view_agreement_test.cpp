// The layout check and the operating-system reader over one image file: the check names logical partitions by the
// numbers the system's view gives them, that view keeps every extended slot of the MBR, nested or not, as the
// kernel makes a partition of each, and a GPT the view reads is never said to be hidden.
#include "support/sector_builder.h"
#include "support/sfdisk_listing.h"
#include "support/tool_image.h"

#include <quarn/layout_check.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <tavo/disk_stream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using quarn_test::MbrSector;
using quarn_test::usedMbrEntry;

constexpr std::uint64_t kDiskBlocks = 81920;

// An MBR disk of sectors given by their block numbers, written to an image file of kDiskBlocks blocks.
std::string writeImage(const quarn_test::TempDirectory& scratch, const std::map<std::uint64_t, MbrSector>& sectors) {
  std::string path = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(path, kDiskBlocks * 512);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  for (const auto& [block, sector] : sectors) {
    quarn_test::Bytes bytes = sector.bytes();
    file.seekp(static_cast<std::streamoff>(block * 512));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return path;
}

MbrSector record(std::vector<quarn_test::MbrEntry> entries) {
  MbrSector sector;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    sector.entries[i] = entries[i];
  }
  return sector;
}

// "number@start" of each partition the reader reads from image.
std::vector<std::string> partitionsRead(quarn::IPartitionTableReader& reader, const std::string& image) {
  reader.readFromDisk(image.c_str());
  std::vector<std::string> partitions;
  tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = reader.getDefaultTable()->getDiskExtents();
  while (extents->next()) {
    tavo::P<quarn::CPartition> partition = extents->current().cast<quarn::CPartition>();
    if (partition) {
      partitions.push_back(std::to_string(partition->getEntryNumber()) + "@" +
                           std::to_string(partition->getStart()));
    }
  }
  return partitions;
}

// The same of the system's view.
std::vector<std::string> osPartitions(const std::string& image) {
  tavo::P<quarn::IPartitionTableReader> os =
      quarn::IPartitionTableReader::newPartitionTableReader(tavo::make<quarn::CVolumeDiskExtents>());
  return partitionsRead(*os, image);
}

// One text of each finding of the check of image: its code or its message.
std::vector<std::string> checkTexts(const std::string& image, tavo::String (quarn::CLayoutFinding::*text)() const) {
  tavo::P<quarn::LayoutFindings> findings = quarn::CLayoutCheck().examineDisk(image.c_str());
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < findings->getCount(); ++i) {
    texts.push_back(((*findings)[i].get()->*text)().toUTF8());
  }
  return texts;
}

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Two chains, the first record holding two logical partitions: the second chain's logical partition is number 7
// in both, and the check's finding about it says so.
TEST(OSViewAgreement, TheCheckNumbersLogicalPartitionsAsTheSystemsView) {
  quarn_test::TempDirectory scratch;
  std::string image = writeImage(
      scratch, {{0, record({usedMbrEntry(0x05, 2048, 20480), usedMbrEntry(0x0F, 24576, 20480)})},
                {2048, record({usedMbrEntry(0x83, 2048, 4096), usedMbrEntry(0x83, 8192, 4096)})},
                {24576, record({usedMbrEntry(0x83, 2048, 40000)})}});
  EXPECT_EQ(osPartitions(image), (std::vector<std::string>{"1@2048", "2@24576", "5@4096", "6@10240", "7@26624"}));
  std::vector<std::string> messages = checkTexts(image, &quarn::CLayoutFinding::getMessage);
  EXPECT_TRUE(anyContains(messages, "logical partition 7 (blocks 26624 to 66623) does not lie between"));
  EXPECT_FALSE(anyContains(messages, "logical partition 6 (blocks 26624"));
}

struct NestedCase {
  const char* name;
  std::map<std::uint64_t, MbrSector> sectors;
  std::vector<std::string> partitions;
};

void PrintTo(const NestedCase& row, std::ostream* out) { *out << row.name; }

class NestedContainers : public ::testing::TestWithParam<NestedCase> {};

TEST_P(NestedContainers, EveryNumberedExtendedSlotStays) {
  quarn_test::TempDirectory scratch;
  EXPECT_EQ(osPartitions(writeImage(scratch, GetParam().sectors)), GetParam().partitions);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NestedContainers,
    ::testing::Values(
        // The kernel makes partitions 1, 2, 5 and 6.
        NestedCase{"SecondInsideFirst",
                   {{0, record({usedMbrEntry(0x05, 2048, 10000), usedMbrEntry(0x05, 5000, 100)})},
                    {2048, record({usedMbrEntry(0x83, 100, 1000)})},
                    {5000, record({usedMbrEntry(0x83, 1, 50)})}},
                   {"1@2048", "2@5000", "5@2148", "6@5001"}},
        // Both slots walk the same chain: its logical partition twice, as 5 and 6.
        NestedCase{"TwoEqualSlots",
                   {{0, record({usedMbrEntry(0x05, 2048, 10000), usedMbrEntry(0x05, 2048, 10000)})},
                    {2048, record({usedMbrEntry(0x83, 100, 1000)})}},
                   {"1@2048", "2@2048", "5@2148", "6@2148"}},
        // The first chain's link encloses the second slot and leads into its record: the link gives way, the
        // slot stays.
        NestedCase{"LinkAroundASlot",
                   {{0, record({usedMbrEntry(0x05, 2048, 20000), usedMbrEntry(0x05, 10000, 100)})},
                    {2048, record({usedMbrEntry(0x83, 100, 100), usedMbrEntry(0x05, 7952, 5000)})},
                    {10000, record({usedMbrEntry(0x83, 1, 50)})}},
                   {"1@2048", "2@10000", "5@2148", "6@10001", "7@10001"}}),
    [](const ::testing::TestParamInfo<NestedCase>& row) { return row.param.name; });

// An entry of sfdisk's whose CHS address is zeroed afterwards, first or last: the raw reader passes it over, sfdisk
// and the system's view list it, and the check says so under its number.
TEST(OSViewAgreement, AnEntryWithoutCHSAddressesIsListedByAllButTheRawReader) {
  QUARN_REQUIRE_TOOL("sfdisk");
  const std::pair<const char*, int> damages[] = {{"first CHS", 446 + 16 + 1}, {"last CHS", 446 + 16 + 5}};
  for (const auto& [name, offset] : damages) {
    SCOPED_TRACE(name);
    quarn_test::TempDirectory scratch;
    std::string image = scratch.getFilePath("disk.img");
    quarn_test::makeSparseFile(image, kDiskBlocks * 512);
    quarn_test::runCommand("printf '2048,4096,83\\n6144,8192,7\\n' | sfdisk -q '" + image + "' && dd if=/dev/zero of='" +
                           image + "' bs=1 seek=" + std::to_string(offset) + " count=3 conv=notrunc status=none");
    EXPECT_EQ(quarn_test::sfdiskListing(image)["partitions"].size(), 2u);
    EXPECT_EQ(osPartitions(image), (std::vector<std::string>{"1@2048", "2@6144"}));
    EXPECT_EQ(partitionsRead(*tavo::make<quarn::CPartitionTableReader_Own>(), image),
              std::vector<std::string>{"1@2048"});
    EXPECT_EQ(checkTexts(image, &quarn::CLayoutFinding::getCode), std::vector<std::string>{"mbr-entry-chs-zero"});
    EXPECT_EQ(checkTexts(image, &quarn::CLayoutFinding::getMessage),
              std::vector<std::string>{"MBR entry 2 (blocks 6144 to 14335) has type 0x07 and a size but an all-zero "
                                       "CHS address: the raw reader passes it over, Linux, sfdisk and the system's "
                                       "view list it as partition 2."});
  }
}

// A protective entry without a length or without CHS addresses: Linux, and so the system's view, reads the GPT
// behind it, so the check does not say that the MBR hides it.
TEST(OSViewAgreement, AProtectiveEntryLinuxTakesHidesNoGPT) {
  QUARN_REQUIRE_TOOL("sgdisk");
  const std::pair<const char*, std::pair<int, int>> damages[] = {{"length", {446 + 12, 4}},
                                                                 {"first CHS", {446 + 1, 3}}};
  for (const auto& [name, bytes] : damages) {
    quarn_test::TempDirectory scratch;
    std::string image = scratch.getFilePath("disk.img");
    quarn_test::makeSparseFile(image, 8 << 20);
    quarn_test::runCommand("sgdisk -n 1:0:+1M -t 1:8300 '" + image + "' && dd if=/dev/zero of='" + image +
                           "' bs=1 seek=" + std::to_string(bytes.first) + " count=" + std::to_string(bytes.second) +
                           " conv=notrunc status=none");
    tavo::P<quarn::CVolumeDiskExtents> noVolumes(new quarn::CVolumeDiskExtents());
    tavo::P<quarn::IPartitionTableReader> os =
        quarn::IPartitionTableReader::newPartitionTableReader(noVolumes.get());
    os->readFromDisk(image.c_str());
    EXPECT_TRUE(os->getGPTTable()) << name;
    EXPECT_EQ(checkTexts(image, &quarn::CLayoutFinding::getCode), std::vector<std::string>{"mbr-protective-incomplete"}) << name;
  }
}

}  // namespace
