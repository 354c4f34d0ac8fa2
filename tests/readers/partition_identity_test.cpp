// Entry numbers and unique GUIDs from the raw reader and the operating-system reader, on images made by sgdisk
// and sfdisk, compared with sfdisk's listing and sgdisk -i: arrays and MBRs with unused entries between used
// ones, and logical partitions along an extended partition's chain.
#include "support/sfdisk_listing.h"
#include "support/table_extents.h"
#include "support/tool_image.h"

#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quarn::CGPTPartition;
using quarn::CPartition;
using quarn_test::runCommand;

struct IdentityCase {
  const char* name;
  const char* tool;
  // Run on the image, whose quoted path follows.
  const char* command;
};

void PrintTo(const IdentityCase& row, std::ostream* out) { *out << row.name; }

const IdentityCase kIdentityCases[] = {
    {"GPTWithGapsInTheArray", "sgdisk", "sgdisk -n 2:2048:+1M -n 5:0:+2M -n 128:0:+1M"},
    {"GPTOfOneEntry", "sgdisk", "sgdisk -n 1:0:+4M"},
    {"MBRWithAnUnusedSlot", "sfdisk",
     "printf 'label: dos\\nstart=2048, size=4MiB, type=83\\n' | sfdisk --quiet {} && "
     "printf 'start=20480, size=4MiB, type=7\\n' | sfdisk --quiet -N 3 {}"},
    {"MBRWithLogicalPartitions", "sfdisk",
     "printf 'label: dos\\nstart=2048, size=4MiB, type=83\\nstart=10240, type=5\\nsize=4MiB, type=83\\n"
     "size=4MiB, type=7\\nsize=4MiB, type=c\\n' | sfdisk --quiet {}"},
};

// The number sfdisk puts at the end of a partition's node name, as in "disk.img5".
unsigned int numberOfNode(const std::string& node) {
  std::size_t digits = node.find_last_not_of("0123456789") + 1;
  return static_cast<unsigned int>(std::stoul(node.substr(digits)));
}

std::string withImage(std::string command, const std::string& quotedImage) {
  for (std::size_t at = command.find("{}"); at != std::string::npos; at = command.find("{}")) {
    command.replace(at, 2, quotedImage);
  }
  return command.find(quotedImage) == std::string::npos ? command + " " + quotedImage : command;
}

// The unique GUID sgdisk gives the entry of that number.
std::string sgdiskUniqueGUID(const std::string& quotedImage, unsigned int number) {
  std::string info = runCommand("sgdisk -i " + std::to_string(number) + " " + quotedImage);
  const std::string label = "Partition unique GUID: ";
  std::size_t at = info.find(label);
  return at == std::string::npos ? std::string() : info.substr(at + label.size(), 36);
}

class PartitionIdentity : public testing::TestWithParam<IdentityCase> {
 protected:
  void SetUp() override {
    QUARN_REQUIRE_TOOL(GetParam().tool);
    QUARN_REQUIRE_TOOL("sfdisk");
    image = directory.getFilePath("disk.img");
    quotedImage = "'" + image + "'";
    quarn_test::makeSparseFile(image, 64 * 1024 * 1024);
    runCommand(withImage(GetParam().command, quotedImage));
    listing = quarn_test::sfdiskListing(image)["partitions"];
  }

  // Each partition of the table stands in sfdisk's listing at its start and length under its own number, with its
  // unique GUID; with allListed, every entry of the listing is among the partitions.
  void expectAgreement(const quarn::CPartitionTable& table, bool allListed) {
    std::vector<tavo::P<CPartition>> partitions = quarn_test::partitionsOf<CPartition>(table);
    if (allListed) {
      EXPECT_EQ(partitions.size(), listing.size());
    }
    for (const tavo::P<CPartition>& partition : partitions) {
      const nlohmann::json* listed = listedAt(partition->getStart(), partition->getLength());
      ASSERT_NE(listed, nullptr) << "no listed partition at " << partition->getStart();
      unsigned int number = numberOfNode((*listed)["node"].get<std::string>());
      EXPECT_EQ(partition->getEntryNumber(), number) << partition->getStart();
      if (tavo::P<CGPTPartition> gpt = partition.cast<CGPTPartition>()) {
        std::string unique = gpt->getGPTID().toString().toUTF8();
        EXPECT_EQ(unique, (*listed)["uuid"].get<std::string>());
        EXPECT_EQ(unique, sgdiskUniqueGUID(quotedImage, number));
      }
    }
  }

  const nlohmann::json* listedAt(std::uint64_t start, std::uint64_t length) const {
    for (const nlohmann::json& entry : listing) {
      if (entry["start"].get<std::uint64_t>() == start && entry["size"].get<std::uint64_t>() == length) {
        return &entry;
      }
    }
    return nullptr;
  }

  quarn_test::TempDirectory directory;
  std::string image;
  std::string quotedImage;
  nlohmann::json listing;
};

// The raw reader reads the MBR's four slots only, so logical partitions are not among its partitions.
TEST_P(PartitionIdentity, RawReaderNumbersAsTheTools) {
  quarn::CPartitionTableReader_Own reader;
  reader.readFromDisk(image.c_str());
  ASSERT_TRUE(reader.getDefaultTable());
  expectAgreement(*reader.getDefaultTable(), reader.getGPTTable() != nullptr);
}

TEST_P(PartitionIdentity, OperatingSystemReaderNumbersAsTheTools) {
  tavo::P<quarn::CVolumeDiskExtents> volumes(new quarn::CVolumeDiskExtents());
  tavo::P<quarn::IPartitionTableReader> reader = quarn::IPartitionTableReader::newPartitionTableReader(volumes.get());
  reader->readFromDisk(image.c_str());
  ASSERT_TRUE(reader->getDefaultTable());
  expectAgreement(*reader->getDefaultTable(), true);
}

INSTANTIATE_TEST_SUITE_P(ToolImages, PartitionIdentity, testing::ValuesIn(kIdentityCases),
                         [](const testing::TestParamInfo<IdentityCase>& row) { return row.param.name; });

}  // namespace
