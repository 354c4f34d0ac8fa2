// CMBRPartition and CGPTPartition: hidden and container rules, type bytes for file system names, the volume
// strings in parameter order, value copies.
#include <gtest/gtest.h>
#include <quarn/partitions.h>
#include <tavo/string.h>
#include <tavo/unique_id.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "model/model_test_support.h"

namespace {

using quarn::CDiskExtent;
using quarn::CGPTPartition;
using quarn::CMBRPartition;
using quarn::CPartition;

// The type GUID of Microsoft basic data partitions. Every GPT partition built in this file has it,
// so expectGPTFields can compare with this one constant.
const tavo::CUniqueID kBasicData = tavo::CUniqueID::fromString("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");

// Only the type byte varies. The start, length, boot flag and strings differ from those of
// fullMBRPartition(), so the two are easy to tell apart in the copy test; the block size of 512 is
// the same in both.
CMBRPartition mbrPartition(unsigned char mbrType) {
  return CMBRPartition(2048, 4096, 512, mbrType, false, "", "", "", "", "");
}

// Only the flags vary. The result shares its type GUID and block size with fullGPTPartition() but
// differs in start, length, name and volume strings.
CGPTPartition gptPartition(std::uint64_t flags) {
  return CGPTPartition(34, 100, 4096, kBasicData, "data", flags, "", "", "", "", "");
}

TEST(MBRPartitionTest, HiddenTypesAreExactlyTheKnownTwentyFive) {
  // The elements are int because std::find compares them with the int loop counter. The test fails
  // for a listed type that is not reported as hidden and also for an unlisted one that is, so a
  // change to the rule has to be made here too.
  const std::vector<int> hidden = {0x11, 0x14, 0x16, 0x17, 0x1B, 0x1C, 0x1E, 0x27, 0x3D, 0x84, 0x8D, 0x8E, 0x90,
                                   0x91, 0x92, 0x93, 0x97, 0x98, 0x9A, 0x9B, 0xBB, 0xC2, 0xC3, 0xDD, 0xFE};
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
  // never end.
  for (int mbrType = 0; mbrType <= 0xFF; ++mbrType) {
    const bool expected = std::find(hidden.begin(), hidden.end(), mbrType) != hidden.end();
    EXPECT_EQ(expected, CMBRPartition::isHiddenMBRType(static_cast<unsigned char>(mbrType))) << "type " << mbrType;
  }
}

// Container and extended are separate columns because the two sets differ: 0x85 counts as extended
// but not as a container.
struct MBRTypeCase {
  unsigned char mbrType;
  bool hidden;
  bool container;
  bool extended;
};

TEST(MBRPartitionTest, HiddenContainerAndExtendedFollowTheTypeByte) {
  // 0x0C and 0x1C differ only in bit 0x10, and only the second is hidden. 0x05 and 0x0F are
  // containers as well as extended, while 0x91 and 0x9B are hidden but neither of the two.
  const MBRTypeCase cases[] = {
      {0x1C, true, false, false}, {0x0C, false, false, false}, {0x07, false, false, false},
      {0x05, false, true, true},  {0x0F, false, true, true},   {0x85, false, false, true},
      {0x91, true, false, false}, {0x9B, true, false, false},
  };
  for (const MBRTypeCase& row : cases) {
    const CMBRPartition partition = mbrPartition(row.mbrType);
    EXPECT_EQ(row.mbrType, partition.getMBRType());
    // The int makes a failure print a number; an unsigned char would be streamed as a character.
    EXPECT_EQ(row.hidden, partition.isHidden()) << "type " << int{row.mbrType};
    EXPECT_EQ(row.container, partition.isContainerPartition()) << "type " << int{row.mbrType};
    EXPECT_EQ(row.extended, partition.isExtendedPartition()) << "type " << int{row.mbrType};
    EXPECT_EQ(row.extended, CMBRPartition::isExtendedMBRType(row.mbrType)) << "type " << int{row.mbrType};
  }
}

struct FileSystemCase {
  const char* name;
  unsigned char mbrType;
};

TEST(MBRPartitionTest, TypeFromFileSystemNameIgnoresCaseButNotBlanks) {
  // "Fat" without a size gives the same 0x0C as FAT32, and a name that matches nothing gives 0x83,
  // the empty one included. The whole name has to match: "fat32x" and "fa" fall to 0x83, and so
  // does "ntfs" with a blank on either side.
  const FileSystemCase cases[] = {
      {"NTFS", 0x07},  {"ntfs", 0x07},  {"FAT32", 0x0C},  {"Fat", 0x0C}, {"FAT12", 0x01}, {"fat16", 0x06},
      {"exFAT", 0x07}, {"FAT64", 0x07}, {"ext4", 0x83},   {"XFS", 0x83}, {"hfs", 0x83},   {"", 0x83},
      {" ntfs", 0x83}, {"ntfs ", 0x83}, {"fat32x", 0x83}, {"fa", 0x83},
  };
  for (const FileSystemCase& row : cases) {
    EXPECT_EQ(row.mbrType, CMBRPartition::getMBRTypeFromFileSystemString(row.name)) << '"' << row.name << '"';
  }
}

struct GPTFlagsCase {
  std::uint64_t flags;
  bool hidden;
};

TEST(GPTPartitionTest, OnlyFlagBitZeroHides) {
  // Bit 0 hides with or without bit 63. Bit 62, the hidden attribute of Windows for basic data
  // partitions, does not, and the last row sets every bit except bit 0 to show that the others do
  // not count.
  const GPTFlagsCase cases[] = {
      {0, false},
      {1, true},
      {1 | (std::uint64_t{1} << 63), true},
      {std::uint64_t{1} << 62, false},
      {~std::uint64_t{1}, false},
  };
  for (const GPTFlagsCase& row : cases) {
    const CGPTPartition partition = gptPartition(row.flags);
    EXPECT_EQ(row.hidden, partition.isHidden()) << std::hex << row.flags;
    EXPECT_EQ(row.flags, partition.getGPTFlags());
    EXPECT_FALSE(partition.isContainerPartition());
  }
}

// The five strings come in the order display name, file system, label, serial number, device path.
void expectVolumeStrings(const CPartition& partition) {
  // Each string has a letter of its own, so two swapped parameters or getters fail here.
  EXPECT_TRUE(partition.getOSDisplayName() == "A");
  EXPECT_TRUE(partition.getVolumeFileSystem() == "B");
  EXPECT_TRUE(partition.getVolumeLabel() == "C");
  EXPECT_TRUE(partition.getVolumeSerialNumber() == "D");
  EXPECT_TRUE(partition.getVolumeDevicePath() == "E");
}

// The values are those of fullMBRPartition() and have to change with it. The hidden state is no
// constructor argument: it follows from type 0x17.
void expectMBRFields(const CMBRPartition& partition) {
  EXPECT_EQ(63u, partition.getStart());
  EXPECT_EQ(1000u, partition.getLength());
  EXPECT_EQ(512u, partition.getBlockSize());
  EXPECT_EQ(CDiskExtent::EXTENT_PARTITION, partition.getExtentType());
  EXPECT_EQ(CPartition::FORMAT_MBR, partition.getPartitionFormat());
  EXPECT_EQ(0x17, partition.getMBRType());
  EXPECT_TRUE(partition.isHidden());
  EXPECT_TRUE(partition.isBootPartition());
  expectVolumeStrings(partition);
}

void expectGPTFields(const CGPTPartition& partition) {
  EXPECT_EQ(40u, partition.getStart());
  EXPECT_EQ(2000u, partition.getLength());
  EXPECT_EQ(4096u, partition.getBlockSize());
  EXPECT_EQ(CDiskExtent::EXTENT_PARTITION, partition.getExtentType());
  EXPECT_EQ(CPartition::FORMAT_GPT, partition.getPartitionFormat());
  EXPECT_TRUE(partition.getGPTType() == kBasicData);
  EXPECT_TRUE(partition.getGPTName() == "Basic data");
  // Bits 63 and 0. The high one would be lost if the flags were cut to 32 bits, and the low one is
  // what makes isHidden() true below.
  EXPECT_EQ(0x8000000000000001u, partition.getGPTFlags());
  EXPECT_TRUE(partition.isHidden());
  expectVolumeStrings(partition);
}

CMBRPartition fullMBRPartition() { return CMBRPartition(63, 1000, 512, 0x17, true, "A", "B", "C", "D", "E"); }

CGPTPartition fullGPTPartition() {
  return CGPTPartition(40, 2000, 4096, kBasicData, "Basic data", 0x8000000000000001u, "A", "B", "C", "D", "E");
}

TEST(PartitionTest, ConstructorsStoreEveryField) {
  expectMBRFields(fullMBRPartition());
  expectGPTFields(fullGPTPartition());
  // Pins the numbers behind the names, so reordering the constants fails.
  EXPECT_EQ(0, CPartition::FORMAT_MBR);
  EXPECT_EQ(1, CPartition::FORMAT_GPT);
}

// Empty strings between others keep their places, and a GPT name stays apart from the volume's strings.
TEST(PartitionTest, EveryStringKeepsItsPlaceWhateverOthersAreEmpty) {
  // The first five columns are the volume strings in constructor order. The sixth is the GPT name,
  // which the constructor takes ahead of them, right after the type GUID.
  const char* const rows[][6] = {
      {"", "", "", "", "", ""},  {"A", "", "C", "", "E", "name"}, {"", "B", "", "D", "", ""},
      {"", "", "", "", "E", "n"}, {"A", "", "", "", "", ""},
  };
  for (const auto& row : rows) {
    const CGPTPartition partition(1, 2, 512, kBasicData, row[5], 0, row[0], row[1], row[2], row[3], row[4]);
    EXPECT_TRUE(partition.getOSDisplayName() == row[0]);
    EXPECT_TRUE(partition.getVolumeFileSystem() == row[1]);
    EXPECT_TRUE(partition.getVolumeLabel() == row[2]);
    EXPECT_TRUE(partition.getVolumeSerialNumber() == row[3]);
    EXPECT_TRUE(partition.getVolumeDevicePath() == row[4]);
    EXPECT_TRUE(partition.getGPTName() == row[5]);
  }
}

// The constructors the raw reader uses: no volume strings, a name from UTF-16 code units as fromUTF16 reads them.
TEST(PartitionTest, PartitionsReadFromTheDiskHaveNoVolumeStrings) {
  // 0xD800 is a high surrogate with no low one after it, and U+1F600 takes a surrogate pair, which
  // makes seven units in all. The expected name comes from fromUTF16 itself, so the test asks for
  // the same conversion, not for a particular result.
  const std::u16string units = std::u16string{u'E', u'F', u'I', 0xD800, u' '} + u"\U0001F600";
  const CGPTPartition gpt(34, 100, 4096, kBasicData, units.data(), units.size(), 1);
  const CMBRPartition mbr(2048, 4096, 512, 0x1C, true);
  EXPECT_TRUE(gpt.getGPTName() == tavo::String::fromUTF16(units.data(), units.size()));
  EXPECT_EQ(100u, gpt.getLength());
  EXPECT_EQ(1u, gpt.getGPTFlags());
  EXPECT_TRUE(gpt.isHidden());
  EXPECT_TRUE(mbr.isHidden());
  EXPECT_TRUE(mbr.isBootPartition());
  EXPECT_EQ(0x1C, mbr.getMBRType());
  // The casts give both pointers one type; without them the braced list has no common element type
  // to loop over.
  for (const CPartition* partition : {static_cast<const CPartition*>(&gpt), static_cast<const CPartition*>(&mbr)}) {
    EXPECT_TRUE(partition->getOSDisplayName().isEmpty());
    EXPECT_TRUE(partition->getVolumeFileSystem().isEmpty());
    EXPECT_TRUE(partition->getVolumeLabel().isEmpty());
    EXPECT_TRUE(partition->getVolumeSerialNumber().isEmpty());
    EXPECT_TRUE(partition->getVolumeDevicePath().isEmpty());
  }
}

TEST(PartitionTest, MBRCopiesAndMovesCopyEveryFieldAndLeaveTheSource) {
  CMBRPartition source = fullMBRPartition();
  for (const auto& named : quarn_test::copiesOf(source, mbrPartition(0x07))) {
    SCOPED_TRACE(named.way);
    expectMBRFields(*named.copy);
    // Changing the copy shows that it has its own fields: if it shared them with the source, the
    // check after the loop would find a start of 1 instead of 63.
    named.copy->setStart(1);
  }
  expectMBRFields(source);
}

TEST(PartitionTest, GPTCopiesAndMovesCopyEveryFieldAndLeaveTheSource) {
  CGPTPartition source = fullGPTPartition();
  for (const auto& named : quarn_test::copiesOf(source, gptPartition(0))) {
    SCOPED_TRACE(named.way);
    expectGPTFields(*named.copy);
    named.copy->setStart(1);
  }
  // Runs after the moves as well, so a move that emptied the strings of its source would fail
  // here.
  expectGPTFields(source);
}

// A partition has no entry number and no unique GUID until a reader gives them; copies and moves carry both.
TEST(PartitionTest, IdentityStartsEmptyAndTravelsWithCopies) {
  CGPTPartition source = fullGPTPartition();
  EXPECT_EQ(source.getEntryNumber(), 0u);
  EXPECT_TRUE(source.getGPTID().isZero());
  const tavo::CUniqueID unique = tavo::CUniqueID::fromString("6E3B1F2A-0C4D-4E5F-8A9B-0C1D2E3F4A5B");
  source.setEntryNumber(128);
  source.setGPTID(unique);
  // The second partition has not been given an identity, so the 128 and the GUID can only have
  // come from the source.
  for (const auto& named : quarn_test::copiesOf(source, gptPartition(0))) {
    SCOPED_TRACE(named.way);
    EXPECT_EQ(named.copy->getEntryNumber(), 128u);
    EXPECT_EQ(named.copy->getGPTID(), unique);
  }
  EXPECT_EQ(source.getEntryNumber(), 128u);
  EXPECT_EQ(source.getGPTID(), unique);
}

// Their moves copy the strings, so they allocate and may fail like a copy: a noexcept move would turn a failed
// allocation into std::terminate.
TEST(PartitionTest, MovesMayThrowAsTheyCopyTheStrings) {
  // These are checked at compile time: marking one of these moves noexcept stops the build, not
  // just the test.
  static_assert(!std::is_nothrow_move_constructible<CMBRPartition>::value, "a copying move may throw");
  static_assert(!std::is_nothrow_move_assignable<CMBRPartition>::value, "a copying move may throw");
  static_assert(!std::is_nothrow_move_constructible<CGPTPartition>::value, "a copying move may throw");
  static_assert(!std::is_nothrow_move_assignable<CGPTPartition>::value, "a copying move may throw");
  static_assert(!std::is_nothrow_move_assignable<CPartition>::value, "a copying move may throw");
}

}  // namespace
