// CGPTPartitionTableEntry: loading one entry of a given size, its fields, and the decoding of its name.
#include "support/aligned_stream.h"
#include "support/sector_builder.h"

#include <quarn/gpt.h>

#include <tavo/errors.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

using quarn::CGPTPartitionTableEntry;
using quarn_test::Bytes;
using quarn_test::CAlignedTestStream;
using quarn_test::GptEntryFields;

// Each value shows up a particular decoding mistake: firstLBA has bits in both 32-bit halves, so a
// cut to 32 bits would give 0x800; lastLBA would be negative as a signed number; attributes sets
// the highest and the lowest bit.
GptEntryFields distinctEntry() {
  GptEntryFields fields;
  fields.type = tavo::CUniqueID::fromString("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
  fields.id = tavo::CUniqueID::fromString("01234567-89AB-CDEF-0123-456789ABCDEF");
  fields.firstLBA = 0x0000000100000800ull;
  fields.lastLBA = 0xFFFFFFFFFFFFFFFEull;
  fields.attributes = 0x8000000000000001ull;
  fields.name = u"Basic data partition";
  return fields;
}

// The entry size goes to load separately because nothing in the bytes declares it. The stream ends
// with this function, so callers can only look at what the entry itself holds.
CGPTPartitionTableEntry loadedEntry(const Bytes& bytes, int entrySize) {
  CAlignedTestStream stream(quarn_test::toBuffer(bytes));
  CGPTPartitionTableEntry entry;
  entry.load(stream, entrySize);
  return entry;
}

// Takes the name through the same load as the other tests, so a case covers the stored field and
// its decoding together. The other fields keep the builder's defaults.
tavo::String nameOf(const std::u16string& name) {
  GptEntryFields fields;
  fields.name = name;
  return loadedEntry(fields.bytes(), 128).getName();
}

TEST(GPTEntry, DefaultIs128ZeroBytes) {
  CGPTPartitionTableEntry entry;
  // An ASSERT, since the next check reads 128 bytes through the raw pointer and must not run on a
  // shorter buffer.
  ASSERT_EQ(entry.getBuffer().getUsed(), 128u);
  EXPECT_EQ(Bytes(entry.getBuffer().getData(), entry.getBuffer().getData() + 128), Bytes(128, 0));
  EXPECT_TRUE(entry.getPartitionType().isZero());
  EXPECT_TRUE(entry.getPartitionID().isZero());
  EXPECT_EQ(entry.getFirstLBA(), 0u);
  EXPECT_EQ(entry.getLastLBA(), 0u);
  EXPECT_EQ(entry.getAttributeFlags(), 0u);
  EXPECT_TRUE(entry.getName().isEmpty());
}

TEST(GPTEntry, GettersDecodeEveryField) {
  GptEntryFields fields = distinctEntry();
  CGPTPartitionTableEntry entry = loadedEntry(fields.bytes(), 128);
  EXPECT_EQ(entry.getPartitionType(), fields.type);
  EXPECT_EQ(entry.getPartitionID(), fields.id);
  EXPECT_EQ(entry.getFirstLBA(), fields.firstLBA);
  EXPECT_EQ(entry.getLastLBA(), fields.lastLBA);
  EXPECT_EQ(entry.getAttributeFlags(), fields.attributes);
  EXPECT_EQ(entry.getName(), "Basic data partition");
}

TEST(GPTEntry, LargerEntryIsReadWholeAndOnlyItsFirst128BytesDecoded) {
  Bytes twoEntries = distinctEntry().bytes(256);
  // The tail gets a value of its own so that it can be told from the second entry's tail, which is
  // expected to end in 0x00.
  std::fill(twoEntries.begin() + 128, twoEntries.end(), 0xAB);
  Bytes second = distinctEntry().bytes(256);
  twoEntries.insert(twoEntries.end(), second.begin(), second.end());
  CAlignedTestStream stream(quarn_test::toBuffer(twoEntries), 1, 16);
  CGPTPartitionTableEntry entry;
  entry.load(stream, 256);
  EXPECT_EQ(entry.getBuffer().getUsed(), 256u);
  // Byte 255 lies in the tail, so this fails if load fetches just the 128 bytes that it decodes.
  EXPECT_EQ(entry.getBuffer().getData()[255], 0xAB);
  EXPECT_EQ(entry.getName(), "Basic data partition");
  // The stream must stand exactly at the next entry, because the second load below continues from
  // here without seeking.
  EXPECT_EQ(stream.getPosition(), 256u);
  entry.load(stream, 256);
  // The 0xAB of the first entry must be gone: a second load replaces the tail as well as the
  // decoded fields.
  EXPECT_EQ(entry.getBuffer().getData()[255], 0x00);
  EXPECT_EQ(entry.getLastLBA(), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_TRUE(stream.allReadsAligned());
}

TEST(GPTEntry, RefusedEntrySizesNameTheSize) {
  struct SizeCase {
    int entrySize;
    const char* message;
    const char* property;
  };
  // 127 is one byte short of the 128 that the fields need, and -1 must count as too small, not
  // wrap to a huge size. 64 * 1024 * 1024 + 1 is the 67108865 expected in the error's property.
  const SizeCase cases[] = {
      {64, "entrySize is too small", "64"},
      {127, "entrySize is too small", "127"},
      {0, "entrySize is too small", "0"},
      {-1, "entrySize is too small", "-1"},
      {64 * 1024 * 1024 + 1, "entrySize is too large", "67108865"},
  };
  for (const SizeCase& row : cases) {
    SCOPED_TRACE(row.entrySize);
    CAlignedTestStream stream(quarn_test::toBuffer(distinctEntry().bytes()));
    CGPTPartitionTableEntry entry;
    // Caught by hand instead of with EXPECT_THROW, so that the function name, message and property
    // can be checked too.
    try {
      entry.load(stream, row.entrySize);
      ADD_FAILURE() << "no error";
    } catch (const tavo::CInvalidArgError& error) {
      EXPECT_EQ(error.getFunctionName(), "CGPTPartitionTableEntry::load");
      EXPECT_EQ(error.getMessage(), row.message);
      ASSERT_EQ(error.getProps().getCount(), 1u);
      EXPECT_EQ(error.getProps().getKey(0), "entrySize");
      EXPECT_EQ(error.getProps().getValue(0), row.property);
    }
    // The size is refused before the stream is touched, and the entry keeps its default 128 bytes.
    EXPECT_TRUE(stream.getReads().empty());
    EXPECT_EQ(entry.getBuffer().getUsed(), 128u);
  }
}

TEST(GPTEntry, NameIsCutAtItsFirstNulAndUnprintableUnitsShownAsQuestionMarks) {
  struct NameCase {
    std::u16string stored;
    std::u16string shown;
  };
  // Replacement works on UTF-16 units: U+1F600 is stored as two surrogates and so becomes two
  // question marks. 0x1F is replaced while 0x20 and 0x7F stay. The string with the NUL needs its
  // explicit length of 8, or the constructor would stop at "EF". The last name has 36 units and
  // fills the field, leaving no terminating NUL to find.
  const NameCase cases[] = {
      {u"EFI", u"EFI"},
      {u"", u""},
      {std::u16string(u"EF\0ghost", 8), u"EF"},
      {u"a\tb", u"a?b"},
      {u"\x01\x1F\x20\x7F", u"?? \x7F"},
      {u"Donn\u00E9es \u65E5\u672C", u"Donn\u00E9es \u65E5\u672C"},
      {u"smile \U0001F600", u"smile ??"},
      {u"lone \xD800 high", u"lone ? high"},
      {u"lone \xDFFF low", u"lone ? low"},
      {u"\xE000\xFFFD", u"\xE000\xFFFD"},
      {u"abcdefghijklmnopqrstuvwxyz0123456789", u"abcdefghijklmnopqrstuvwxyz0123456789"},
  };
  for (const NameCase& row : cases) {
    SCOPED_TRACE(tavo::String::fromUTF16(row.shown.data(), row.shown.size()).toUTF8());
    tavo::String name = nameOf(row.stored);
    // Compared as UTF-16, so a difference in a single unit is seen without a further conversion.
    EXPECT_EQ(name.toUTF16(), row.shown);
  }
}

TEST(GPTEntry, CopiesAndMovesCopyTheBytes) {
  // A move copies the bytes, so it allocates and may fail like a copy.
  static_assert(!std::is_nothrow_move_constructible<CGPTPartitionTableEntry>::value, "a copying move may throw");
  static_assert(!std::is_nothrow_move_assignable<CGPTPartitionTableEntry>::value, "a copying move may throw");
  // Uses 256 bytes so that a copy which takes just the 128 decoded bytes would be noticed.
  CGPTPartitionTableEntry entry = loadedEntry(distinctEntry().bytes(256), 256);
  CGPTPartitionTableEntry copy(entry);
  // Writes through the copy's raw view: if both objects shared one buffer, the source's first LBA
  // would change from ...800 to ...801.
  copy.getRaw().firstLBA[0] ^= 1;
  EXPECT_EQ(entry.getFirstLBA(), 0x0000000100000800ull);
  EXPECT_EQ(copy.getBuffer().getUsed(), 256u);
  CGPTPartitionTableEntry moved(std::move(entry));
  EXPECT_EQ(moved.getName(), "Basic data partition");
  EXPECT_EQ(entry.getBuffer().getUsed(), 256u);  // NOLINT(bugprone-use-after-move)
}

}  // namespace
