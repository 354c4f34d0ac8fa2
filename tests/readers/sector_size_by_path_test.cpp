// Disks of 4096-byte sectors read by path through every call that takes one: the raw reader, the OS reader, the
// geometry query, the layout check, the disk signature reader and the disk stream, on the loop device the table
// was written through and on its image file, compared with sfdisk's listing of the device.
#include "support/loop_device.h"
#include "support/sfdisk_listing.h"
#include "support/table_extents.h"
#include "support/tool_image.h"

#include <quarn/disk_signature.h>
#include <quarn/layout_check.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/volumes.h>

#include <tavo/disk_stream.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using quarn::CPartition;

constexpr std::uint64_t kImageBytes = 32ull * 1024 * 1024;
constexpr unsigned kLargeSector = 4096;

const char kGPTScript[] =
    "label: gpt\\nstart=256, size=1024, type=linux\\nstart=1280, size=2048, type=linux\\n";
// Two primaries, an extended partition and three logicals.
const char kMBRScript[] =
    "label: dos\\nstart=256, size=512, type=83\\nstart=768, size=3072, type=5\\n"
    "start=1024, size=256, type=83\\nstart=1536, size=256, type=7\\nstart=2048, size=512, type=83\\n"
    "start=3840, size=512, type=c\\n";

struct PathCase {
  const char* name;
  const char* script;
  // Read through the loop device the table was written through, else through its image file.
  bool onLoopDevice;
  // What every call takes the disk's block size for.
  unsigned expectedBlockSize;
  // The granule of unbuffered transfers: a file's own 512 whatever its geometry says.
  int expectedGranule;
};

void PrintTo(const PathCase& row, std::ostream* out) { *out << row.name; }

const PathCase kPathCases[] = {
    {"GPTImageFile", kGPTScript, false, kLargeSector, 512},
    {"GPTLoopDevice", kGPTScript, true, kLargeSector, kLargeSector},
    {"MBRLoopDevice", kMBRScript, true, kLargeSector, kLargeSector},
};

// (entry number, start, length) of each partition, in block order.
using PartitionRow = std::tuple<unsigned, std::uint64_t, std::uint64_t>;

std::vector<PartitionRow> sortedRows(std::vector<PartitionRow> rows) {
  std::sort(rows.begin(), rows.end(), [](const PartitionRow& a, const PartitionRow& b) {
    return std::get<1>(a) < std::get<1>(b);
  });
  return rows;
}

// sfdisk's partitions, the number taken from the end of the node's name ("/dev/loop3p5"); only the primary slots
// when primariesOnly.
std::vector<PartitionRow> listedRows(const nlohmann::json& listing, bool primariesOnly) {
  std::vector<PartitionRow> rows;
  for (const nlohmann::json& partition : listing["partitions"]) {
    std::string node = partition["node"];
    unsigned number = static_cast<unsigned>(std::stoul(node.substr(node.find_last_not_of("0123456789") + 1)));
    if (!primariesOnly || number <= 4) {
      rows.emplace_back(number, partition["start"].get<std::uint64_t>(), partition["size"].get<std::uint64_t>());
    }
  }
  return sortedRows(rows);
}

std::vector<PartitionRow> readRows(const quarn::CPartitionTable& table) {
  std::vector<PartitionRow> rows;
  for (const tavo::P<CPartition>& partition : quarn_test::partitionsOf<CPartition>(table)) {
    EXPECT_EQ(partition->getBlockSize(), kLargeSector);
    rows.emplace_back(partition->getEntryNumber(), partition->getStart(), partition->getLength());
  }
  return sortedRows(rows);
}

std::vector<std::string> errorCodes(const quarn::LayoutFindings& findings) {
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    if (findings[i]->getSeverity() == quarn::CLayoutFinding::SEVERITY_ERROR) {
      codes.push_back(findings[i]->getCode().toUTF8());
    }
  }
  return codes;
}

class SectorSizeByPath : public testing::TestWithParam<PathCase> {};

TEST_P(SectorSizeByPath, EveryCallReadsTheDisksOwnBlocks) {
  const PathCase& row = GetParam();
  QUARN_REQUIRE_TOOL("sfdisk");
  quarn_test::TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, kImageBytes);
  auto loop = std::make_unique<quarn_test::LoopDevice>(image, kLargeSector);
  QUARN_REQUIRE_LOOP_DEVICE(*loop);
  quarn_test::runCommand(std::string("printf '") + row.script + "' | sfdisk --quiet --no-reread --no-tell-kernel " +
                         loop->getPath());
  nlohmann::json listing = quarn_test::sfdiskListing(loop->getPath());
  bool gpt = listing["label"] == "gpt";
  std::string path = loop->getPath();
  if (!row.onLoopDevice) {
    loop.reset();
    path = image;
  }

  tavo::P<quarn::CDiskGeometry> geometry = quarn::CDiskGeometry::readFromDisk(path.c_str());
  EXPECT_EQ(geometry->getBlockSize(), row.expectedBlockSize);
  EXPECT_EQ(geometry->getLength(), kImageBytes / row.expectedBlockSize);

  tavo::CDiskStream stream(path.c_str(), tavo::IIOStream::ACCESS_READ, false);
  int sizeGranule = 0;
  int memoryAlign = 0;
  int positionGranule = 0;
  tavo::IAlignedStreamBase::getAlignInfo(stream, sizeGranule, memoryAlign, positionGranule);
  EXPECT_EQ(sizeGranule, row.expectedGranule);

  tavo::P<quarn::CPartitionTableReader_Own> raw(new quarn::CPartitionTableReader_Own());
  raw->readFromDisk(path.c_str());
  ASSERT_TRUE(raw->getDefaultTable());
  EXPECT_EQ(raw->getDiskGeometry()->getBlockSize(), row.expectedBlockSize);
  EXPECT_EQ(readRows(*raw->getDefaultTable()), listedRows(listing, !gpt)) << "the raw reader lists no logicals";

  tavo::P<quarn::CVolumeDiskExtents> noVolumes(new quarn::CVolumeDiskExtents());
  tavo::P<quarn::IPartitionTableReader> system = quarn::IPartitionTableReader::newPartitionTableReader(noVolumes.get());
  system->readFromDisk(path.c_str());
  ASSERT_TRUE(system->getDefaultTable());
  EXPECT_EQ(readRows(*system->getDefaultTable()), listedRows(listing, false));

  tavo::P<quarn::CLayoutCheck> check(new quarn::CLayoutCheck());
  EXPECT_EQ(errorCodes(*check->examineDisk(path.c_str())), std::vector<std::string>());

  tavo::P<quarn::CDiskSignatureReader> signature(new quarn::CDiskSignatureReader(
      path.c_str(), gpt ? CPartition::FORMAT_GPT : CPartition::FORMAT_MBR, static_cast<int>(geometry->getBlockSize())));
  std::string id = listing["id"];
  if (gpt) {
    EXPECT_EQ(signature->getGPTDiskID().toString().toUTF8(), id);
  } else {
    EXPECT_EQ(signature->getMBRSignature(), std::stoul(id, nullptr, 16));
  }
}

INSTANTIATE_TEST_SUITE_P(LargeSectors, SectorSizeByPath, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& row) { return row.param.name; });

}  // namespace
