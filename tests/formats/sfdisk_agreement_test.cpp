// Agreement with sfdisk: GPT and MBR images that sfdisk makes at test time, loaded by the format code and compared
// with sfdisk's own JSON listing; and an MBR that the writer makes, listed by sfdisk.
#include "support/table_extents.h"
#include "support/loop_device.h"
#include "support/sfdisk_listing.h"
#include "support/tool_image.h"

#include <quarn/mbr.h>
#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <tavo/disk_stream.h>
#include <tavo/streams.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quarn::CDiskExtent;
using quarn::CGPTPartition;
using quarn::CMBRPartition;
using quarn_test::runCommand;
using quarn_test::sfdiskListing;
using quarn_test::TempDirectory;

// Compares the format code with sfdisk in both directions on sparse images of this size. For
// reading, sfdisk partitions an image from a script, its JSON listing serves as the expected
// result, and the loaded or parsed table is checked against it field by field. For writing, a
// sector from the MBR writer is put into an image and sfdisk lists that. The two expectSame
// helpers hold the comparisons, so the loaded tables and the written one are judged by the same
// rules. The tests depend on sfdisk being installed, and one GPT case also on a loop device.
constexpr std::uint64_t kImageBytes = 64ull * 1024 * 1024;


// The script travels through the shell in single quotes, so neither it nor the device path may
// contain one. The two long options keep sfdisk from checking whether the device is in use and
// from telling the kernel about the new table.
void partition(const std::string& device, const std::string& script) {
  runCommand("printf '%s' '" + script + "' | sfdisk -q --no-reread --no-tell-kernel '" + device + "'");
}


// The partition number at the end of an sfdisk node name ("disk.img5" or "/dev/loop0p5").
int nodeNumber(const std::string& node) {
  // Finds the last character that is not a digit and starts after it. In "/dev/loop0p5" that is
  // the p, so the result is 5 and the 0 of the device name stays out. A name without digits at its
  // end makes stoi throw.
  std::size_t digits = node.find_last_not_of("0123456789") + 1;
  return std::stoi(node.substr(digits));
}

void expectSameGPT(const quarn::CGPTPartitionTable& table, const nlohmann::json& listing,
                   std::uint64_t lengthBlocks) {
  std::uint64_t blockSize = listing["sectorsize"];
  EXPECT_EQ(table.getGPTDiskID().toString().toUTF8(), listing["id"].get<std::string>());
  std::vector<tavo::P<CDiskExtent>> extents = quarn_test::extentsOf(table);
  ASSERT_GE(extents.size(), 2u);
  // The end area reaches the last block and holds the alternate array; it starts right after the last usable
  // block unless the array is shorter than the 16 KiB the area always reserves.
  std::uint64_t entryCount = std::stoull(listing.value("table-length", std::string("128")));
  std::uint64_t alternateArrayStart = listing["lastlba"].get<std::uint64_t>() + 1;
  // 128 entries of 128 bytes fill exactly 16384 bytes, and 256 entries need more, so there the
  // area begins right after the last usable block. Four entries take 512 bytes, so the reserved
  // area begins earlier than the listing suggests.
  if (entryCount * 128 >= 16384) {
    EXPECT_EQ(extents[1]->getStart(), alternateArrayStart);
  } else {
    EXPECT_LT(extents[1]->getStart(), alternateArrayStart);
  }
  // The end is one past the last block, so it equals the block count of the disk.
  EXPECT_EQ(extents[1]->getEnd(), lengthBlocks);
  // The front area may stop short of the first usable block but must not reach into it.
  EXPECT_LE(extents[0]->getEnd(), listing["firstlba"].get<std::uint64_t>());

  std::vector<tavo::P<CGPTPartition>> partitions = quarn_test::partitionsOf<CGPTPartition>(table);
  const nlohmann::json& listed = listing["partitions"];
  // Partitions are matched by position, so the counts must agree before the loop indexes both
  // lists.
  ASSERT_EQ(partitions.size(), listed.size());
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    SCOPED_TRACE(listed[i]["node"].get<std::string>());
    EXPECT_EQ(partitions[i]->getStart(), listed[i]["start"].get<std::uint64_t>());
    EXPECT_EQ(partitions[i]->getLength(), listed[i]["size"].get<std::uint64_t>());
    EXPECT_EQ(partitions[i]->getBlockSize(), blockSize);
    EXPECT_EQ(partitions[i]->getGPTType().toString().toUTF8(), listed[i]["type"].get<std::string>());
    // The listing can lack a name or attributes; a missing key then counts as an empty string.
    EXPECT_EQ(partitions[i]->getGPTName().toUTF8(), listed[i].value("name", ""));
    EXPECT_EQ(partitions[i]->getGPTFlags(), quarn_test::sfdiskAttributeBits(listed[i].value("attrs", "")));
  }
}

// A sector size other than 512 makes the test put a loop device in front of the image file.
struct GPTCase {
  std::string name;
  unsigned sectorSize;
  std::string script;
};

// The cases vary the entry array (default length, 256 and 4 entries) and the sector size, since
// these move the areas around the partitions. In the non-ASCII name the literal is split after
// \xa9, because a hex escape would otherwise take the following "e" as another digit.
const GPTCase kGPTCases[] = {
    {"names, types and attributes", 512,
     "label: gpt\nlabel-id: 8D1B2F4A-51C3-4E6A-9F00-7B2C1D0E5A36\n"
     "start=2048, size=4096, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=\"EFI system\", "
     "attrs=\"RequiredPartition\"\n"
     "size=20480, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, uuid=11111111-2222-3333-4444-555555555555, "
     "name=\"Donn\xc3\xa9" "es \xe2\x98\x83\", attrs=\"GUID:60,63\"\n"
     "size=10240, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, attrs=\"LegacyBIOSBootable NoBlockIOProtocol\"\n"},
    {"longer entry array", 512,
     "label: gpt\ntable-length: 256\nsize=1024, name=\"a\"\nsize=1024, name=\"b\"\n"},
    {"short entry array", 512, "label: gpt\ntable-length: 4\nsize=8192, name=\"only\"\n"},
    {"4096-byte sectors", 4096,
     "label: gpt\nsize=256, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=\"esp\"\nsize=1024, name=\"data\"\n"},
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const GPTCase& row, std::ostream* out) {
  *out << row.name;
}

class SfdiskGPTAgreement : public ::testing::TestWithParam<GPTCase> {};

TEST_P(SfdiskGPTAgreement, LoadedTableMatchesTheListing) {
  QUARN_REQUIRE_TOOL("sfdisk");
  const GPTCase& row = GetParam();
  TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, kImageBytes);
  std::string device = image;
  // Declared after the directory and before the streams, so on return the streams are destroyed
  // first, then the loop device, then the directory with the image.
  std::unique_ptr<quarn_test::LoopDevice> loop;
  if (row.sectorSize != 512) {
    loop.reset(new quarn_test::LoopDevice(image, row.sectorSize));
    QUARN_REQUIRE_LOOP_DEVICE(*loop);
    device = loop->getPath();
  }
  partition(device, row.script);
  nlohmann::json listing = sfdiskListing(device);
  // Block numbers from the listing and from the table can be compared only when both count in the
  // same sector size.
  ASSERT_EQ(listing["sectorsize"].get<unsigned>(), row.sectorSize);
  // The image has 131072 blocks of 512 bytes or 16384 blocks of 4096 bytes.
  std::uint64_t lengthBlocks = kImageBytes / row.sectorSize;

  tavo::P<tavo::CDiskStream> stream(new tavo::CDiskStream(device.c_str(), tavo::IIOStream::ACCESS_READ, false));
  // The table starts with a default ID, so the ID check in expectSameGPT passes only if the load
  // takes the ID from the disk.
  tavo::P<quarn::CGPTPartitionTable> table(new quarn::CGPTPartitionTable(tavo::CUniqueID()));
  table->readFromDiskStream(*stream, static_cast<int>(row.sectorSize), lengthBlocks, true, true, true);
  expectSameGPT(*table, listing, lengthBlocks);

  // With the primary header gone, the alternate one gives the same table.
  stream.reset();
  // Zeroes block 1 alone, which holds the primary header. Without notrunc, dd would cut an image
  // file off after that block and the alternate header at its end would be lost.
  runCommand("dd if=/dev/zero of='" + device + "' bs=" + std::to_string(row.sectorSize) +
             " seek=1 count=1 conv=notrunc status=none");
  stream = new tavo::CDiskStream(device.c_str(), tavo::IIOStream::ACCESS_READ, false);
  tavo::P<quarn::CGPTPartitionTable> fromBackup(new quarn::CGPTPartitionTable(tavo::CUniqueID()));
  fromBackup->readFromDiskStream(*stream, static_cast<int>(row.sectorSize), lengthBlocks, true, true, true);
  // The listing was taken before the damage, so it still describes the intact table.
  expectSameGPT(*fromBackup, listing, lengthBlocks);
}

INSTANTIATE_TEST_SUITE_P(Images, SfdiskGPTAgreement, ::testing::ValuesIn(kGPTCases),
                         [](const ::testing::TestParamInfo<GPTCase>& param) {
                           std::string name;
                           // GoogleTest allows only letters, digits and underscores here, so
                           // "short entry array" becomes "short_entry_array". The cast matters
                           // because isalnum is undefined for negative char values.
                           for (char c : param.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

std::vector<unsigned char> firstSector(const std::string& image) {
  return quarn_test::readFileStart(image, 512);
}

void expectSameMBR(const quarn::CMBRPartitionTable& table, const nlohmann::json& listing) {
  // The ID is listed as hexadecimal text such as 0x1234abcd; base 16 accepts the prefix.
  EXPECT_EQ(std::stoul(listing["id"].get<std::string>(), nullptr, 16), table.getSignature());
  std::vector<tavo::P<CMBRPartition>> partitions = quarn_test::partitionsOf<CMBRPartition>(table);
  std::vector<nlohmann::json> primaries;
  for (const nlohmann::json& listed : listing["partitions"]) {
    // Numbers 1 to 4 are the slots of the sector itself. Logical partitions are numbered from 5
    // and are not in the parsed table, so they are left out.
    if (nodeNumber(listed["node"]) <= 4) {
      primaries.push_back(listed);
    }
  }
  ASSERT_EQ(partitions.size(), primaries.size());
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    SCOPED_TRACE(primaries[i]["node"].get<std::string>());
    EXPECT_EQ(partitions[i]->getStart(), primaries[i]["start"].get<std::uint64_t>());
    EXPECT_EQ(partitions[i]->getLength(), primaries[i]["size"].get<std::uint64_t>());
    EXPECT_EQ(partitions[i]->getMBRType(), std::stoul(primaries[i]["type"].get<std::string>(), nullptr, 16));
    // A partition listed without the bootable key counts as not bootable.
    EXPECT_EQ(partitions[i]->isBootPartition(), primaries[i].value("bootable", false));
  }
}

TEST(SfdiskMBRAgreement, ParsedSectorMatchesTheListingOfPrimaryEntries) {
  QUARN_REQUIRE_TOOL("sfdisk");
  TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, kImageBytes);
  partition(image,
            "label: dos\nlabel-id: 0x1234abcd\n"
            "start=2048, size=8192, type=c, bootable\n"
            "size=16384, type=83\n"
            "size=8192, type=7\n"
            "size=40960, type=f\n"
            "size=8192, type=82\n"
            "size=8192, type=83\n");
  nlohmann::json listing = sfdiskListing(image);
  int accepted = 0;
  bool protective = true;
  std::vector<unsigned char> sector = firstSector(image);
  tavo::P<quarn::CMBRPartitionTable> table = quarn::parseMBRSector(sector.data(), 512, accepted, protective);
  ASSERT_TRUE(table);
  EXPECT_FALSE(protective);
  EXPECT_EQ(accepted, 4);
  // Four primary entries plus the two logical partitions inside the container of type f; the
  // parser accepts just the first four.
  EXPECT_EQ(listing["partitions"].size(), 6u);
  expectSameMBR(*table, listing);
  EXPECT_TRUE(quarn_test::partitionsOf<CMBRPartition>(*table)[3]->isContainerPartition());
}

TEST(SfdiskMBRAgreement, WrittenSectorIsListedBySfdisk) {
  QUARN_REQUIRE_TOOL("sfdisk");
  TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, kImageBytes);
  tavo::P<quarn::CMBRPartitionTable> table(new quarn::CMBRPartitionTable(0xC0FFEE11));
  // The three partitions follow one another: 2048 + 20480 = 22528 and 22528 + 40960 = 63488. The
  // last one ends before block 129024, within the 131072 blocks of the image.
  table->add(new CMBRPartition(2048, 20480, 512, 0x0C, true, "", "", "", "", ""));
  table->add(new CMBRPartition(22528, 40960, 512, 0x83, false, "", "", "", "", ""));
  table->add(new CMBRPartition(63488, 65536, 512, 0x07, false, "", "", "", "", ""));
  table->add(new CDiskExtent(0, 1, 512, CDiskExtent::EXTENT_PARTITION_TABLE));

  tavo::TBuffer<unsigned char> sector;
  tavo::P<tavo::CBufferStream> stream(new tavo::CBufferStream(sector, 2.0));
  quarn::CMBRPartitionTableWriter writer;
  writer.setMBRPartitionTable(table.get());
  writer.setOutputStream(stream.get());
  writer.write();
  ASSERT_EQ(sector.getUsed(), 512u);
  // Opening for both input and output keeps the existing content and the image's full length. The
  // temporary stream closes at the end of the statement, so the sector is in the file before
  // sfdisk reads it.
  std::fstream(image, std::ios::in | std::ios::out | std::ios::binary)
      .write(reinterpret_cast<const char*>(sector.getData()), 512);

  nlohmann::json listing = sfdiskListing(image);
  EXPECT_EQ(listing["label"], "dos");
  expectSameMBR(*table, listing);
}

}  // namespace
