// CUniqueID: the on-disk byte order, the text form and its parsing.
#include <tavo/unique_id.h>

#include <tavo/errors.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The EFI system partition type as it lies in a GPT entry.
const std::uint8_t kEfiSystemOnDisk[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                           0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
// The first three groups are little-endian on disk, so 28 73 2A C1 reads C12A7328 and 1F F8 reads
// F81F; the last eight bytes keep their order.
const char kEfiSystemText[] = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";

TEST(UniqueIDTest, OnDiskBytesGiveTheKnownText) {
  tavo::CUniqueID id = tavo::CUniqueID::fromBytesLittleEndian(kEfiSystemOnDisk);
  EXPECT_TRUE(id.toString() == kEfiSystemText);
  // getBytes gives the bytes in the order of the text: 0xC1 comes first here but lies at index 3
  // on disk, while 0x3B is last in both.
  EXPECT_EQ(0xC1, id.getBytes()[0]);
  EXPECT_EQ(0x3B, id.getBytes()[15]);
  tavo::CUniqueID::Bytes back = id.toBytesLittleEndian();
  EXPECT_TRUE(std::equal(back.begin(), back.end(), kEfiSystemOnDisk));
  tavo::CUniqueID again;
  again.initFromBytesLittleEndian(kEfiSystemOnDisk);
  EXPECT_EQ(id, again);
}

TEST(UniqueIDTest, WindowsGUIDGivesTheSameValue) {
  // The first three GUID fields are integers, written here with the values the text shows; only
  // the eight bytes of the last field are given singly.
  GUID guid = {0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};
  EXPECT_EQ(tavo::CUniqueID::fromBytesLittleEndian(kEfiSystemOnDisk), tavo::CUniqueID::fromGUID(guid));
}

// Letter case does not matter, even mixed within one text, and a matching pair of braces may
// enclose the whole.
TEST(UniqueIDTest, ParsesTheTextFormsItAccepts) {
  const char* const texts[] = {kEfiSystemText, "c12a7328-f81f-11d2-ba4b-00a0c93ec93b",
                               "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}", "{c12a7328-F81F-11d2-ba4b-00A0C93EC93B}"};
  for (const char* text : texts) {
    EXPECT_EQ(tavo::CUniqueID::fromBytesLittleEndian(kEfiSystemOnDisk), tavo::CUniqueID::fromString(text)) << text;
  }
}

// Apart from the empty text, each row breaks one rule: no dashes, a digit too few, a digit too
// many, a plus for a dash, a G that is no hex digit, a brace left open, and parentheses for
// braces.
TEST(UniqueIDTest, RefusesOtherTexts) {
  const char* const texts[] = {"",
                               "C12A7328F81F11D2BA4B00A0C93EC93B",
                               "C12A7328-F81F-11D2-BA4B-00A0C93EC93",
                               "C12A7328-F81F-11D2-BA4B-00A0C93EC93B0",
                               "C12A7328-F81F-11D2-BA4B+00A0C93EC93B",
                               "G12A7328-F81F-11D2-BA4B-00A0C93EC93B",
                               "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B",
                               "(C12A7328-F81F-11D2-BA4B-00A0C93EC93B)"};
  for (const char* text : texts) {
    EXPECT_THROW(tavo::CUniqueID::fromString(text), tavo::CInvalidArgError) << text;
  }
}

TEST(UniqueIDTest, ZeroAndOrder) {
  tavo::CUniqueID zero;
  EXPECT_TRUE(zero.isZero());
  EXPECT_TRUE(zero.toString() == "00000000-0000-0000-0000-000000000000");
  tavo::CUniqueID efi = tavo::CUniqueID::fromString(kEfiSystemText);
  EXPECT_FALSE(efi.isZero());
  // Both directions are checked, since an order that said true both ways would break sorted
  // containers.
  EXPECT_TRUE(zero < efi);
  EXPECT_FALSE(efi < zero);
  EXPECT_NE(zero, efi);
}

// Version 4 and the RFC 4122 variant in the text ("xxxxxxxx-xxxx-4xxx-[89AB]xxx-..."), and no two alike.
TEST(UniqueIDTest, RandomIDsAreVersionFourAndDiffer) {
  tavo::CUniqueID first = tavo::CUniqueID::newRandom();
  tavo::CUniqueID second = tavo::CUniqueID::newRandom();
  std::string text = first.toString().toUTF8();
  // Index 14 follows eight digits, a dash, four digits and a dash, so it starts the third group;
  // index 19 starts the fourth. The set holds capitals only because toString writes capitals.
  EXPECT_EQ(text[14], '4') << text;
  EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
  EXPECT_NE(first, second);
  EXPECT_FALSE(first.isZero());
}

}  // namespace
