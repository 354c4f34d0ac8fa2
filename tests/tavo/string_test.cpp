// String: construction from narrow, wide and encoded text, UTF-16 and UTF-8 conversions, formatting and order.
#include "support/process_locale.h"

#include <tavo/string.h>

#include <gtest/gtest.h>
#include <wx/strconv.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

namespace {

// Brings text in through one form and reads it back through another, mostly UTF-8 or UTF-16.
// Unpaired surrogates show as U+FFFD in UTF-8; bytes that are not valid UTF-8 show the same way,
// but their UTF-16 form keeps each as 0xDC00 plus the byte. Lengths count wchar_t units, not
// bytes. A text made with a given length may hold NULs, while one made from a bare wide pointer
// ends at the first.
TEST(StringTest, WideTextEndsAtTheFirstNul) {
  const char16_t units[] = {u'a', u'b', 0, u'c'};
  tavo::String withNul = tavo::String::fromUTF16(units, 4);
  ASSERT_EQ(4u, withNul.getLength());
  tavo::String cut(withNul.toWChar());
  EXPECT_EQ(2u, cut.getLength());
  EXPECT_TRUE(cut == "ab");
}

TEST(StringTest, UTF16RoundTripsASurrogatePairAsOneCharacter) {
  // Short texts decode on the stack, long ones on the heap; both the same way.
  const std::u16string padding(100, u'p');
  for (const std::u16string& prefix : {std::u16string(), padding}) {
    const std::u16string units = prefix + u"x\U0001F600y";
    tavo::String text = tavo::String::fromUTF16(units.data(), units.size());
    // With a 16-bit wchar_t the pair stays two units, so x, pair and y count 4; with a 32-bit one
    // they count 3. The long prefix makes that 104 or 103.
    EXPECT_EQ(prefix.size() + (sizeof(wchar_t) == 2 ? 4u : 3u), text.getLength());
    EXPECT_EQ(units, text.toUTF16());
    EXPECT_EQ(std::string(prefix.size(), 'p') + "x\xF0\x9F\x98\x80y", text.toUTF8());
  }
}

TEST(StringTest, AMoveHandsTheTextOverAndLeavesTheSourceEmpty) {
  tavo::String source("a text longer than any small-string buffer \xC3\xBC");
  const tavo::String copy = source;
  tavo::String moved(std::move(source));
  EXPECT_TRUE(moved == copy);
  // The standard library leaves a moved-from string unspecified; String promises an empty one, for
  // construction and assignment alike.
  EXPECT_TRUE(source.isEmpty());
  tavo::String assigned("old");
  assigned = std::move(moved);
  EXPECT_TRUE(assigned == copy);
  EXPECT_TRUE(moved.isEmpty());
  tavo::String& self = assigned;
  // A move assignment that cleared its source without checking for itself would lose the text
  // here.
  assigned = std::move(self);
  EXPECT_TRUE(assigned == copy);
}

TEST(StringTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  // The rows are a high surrogate before an ordinary unit, a low one with nothing before it, and a
  // high one at the end. The literals are split because a hex escape takes in every hex digit
  // after it, and a and b are such digits.
  const Case cases[] = {
      {std::u16string{u'a', 0xD800, u'b'}, "a\xEF\xBF\xBD" "b"},
      {std::u16string{0xDC00, u'a'}, "\xEF\xBF\xBD" "a"},
      {std::u16string{u'a', 0xD83D}, "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    tavo::String text = tavo::String::fromUTF16(c.units.data(), c.units.size());
    EXPECT_EQ(c.utf8, text.toUTF8());
  }
}

// Appended after text already there, by the rule of fromUTF16, NULs included; a wide text of a given length keeps
// its NULs too.
TEST(StringTest, UTF16AppendedToWideTextReadsAsFromUTF16) {
  const std::u16string cases[] = {
      std::u16string(), u"plain", u"x\U0001F600y", std::u16string{u'a', 0xD800, u'b'}, std::u16string{u'a', 0, u'b'},
      std::u16string{u'a', 0xD83D},
  };
  for (const std::u16string& units : cases) {
    std::wstring wide = L"ab";
    tavo::String::appendUTF16ToWide(wide, units.data(), units.size());
    // Skips the two units already there and passes the length, so that the NUL in one of the rows
    // does not end the text.
    const tavo::String appended(wide.data() + 2, wide.size() - 2);
    EXPECT_TRUE(appended == tavo::String::fromUTF16(units.data(), units.size())) << appended.toUTF8();
    EXPECT_EQ(L"ab", wide.substr(0, 2));
  }
}

TEST(StringTest, ConverterDecodesLittleEndianUTF16Bytes) {
  const char bytes[] = {'E', 0, 'F', 0, 'I', 0, 0, 0, 'x', 0};
  // The length counts bytes: 6 bytes are the three units of EFI.
  tavo::String decoded(bytes, wxMBConvUTF16LE(), 6);
  EXPECT_TRUE(decoded == "EFI");
  // All ten bytes give five units with a NUL inside, and going through the bare pointer cuts the
  // text there.
  EXPECT_TRUE(tavo::String(tavo::String(bytes, wxMBConvUTF16LE(), sizeof(bytes)).toWChar()) == "EFI");
}

TEST(StringTest, NarrowTextIsUTF8) {
  tavo::String text("gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(4u, text.getLength());
  EXPECT_EQ("gr\xC3\xBC\xC3\x9F", text.toUTF8());
  EXPECT_EQ(std::u16string(u"gr\u00FC\u00DF"), text.toUTF16());
}

TEST(StringTest, NarrowTextFromStandardStringsIsUTF8) {
  const std::string utf8 = "gr\xC3\xBC\xC3\x9F";
  EXPECT_EQ(utf8, tavo::String(utf8).toUTF8());
  // The view ends after the fourth byte, at a character boundary but with no NUL there. Reading on
  // past its length would bring in the last two bytes twice.
  EXPECT_EQ(utf8, tavo::String(std::string_view(utf8).substr(0, 4)).toUTF8() + "\xC3\x9F");
}

// A stream gets the text as UTF-8, a byte that was not UTF-8 as U+FFFD, as toUTF8 gives them.
TEST(StringTest, AStreamGetsTheTextAsUTF8) {
  std::ostringstream out;
  out << tavo::String("gr\xC3\xBC\xC3\x9F") << ' ' << tavo::String(L"\u00C9T\u00C9") << ' ' << tavo::String("x\xFF");
  EXPECT_EQ(out.str(), "gr\xC3\xBC\xC3\x9F \xC3\x89T\xC3\x89 x\xEF\xBF\xBD");
}

// Host paths are bytes: a byte that is not UTF-8 survives into the UTF-16 form that reaches the system, and text
// for people shows it as U+FFFD; nothing becomes an empty string.
TEST(StringTest, BytesThatAreNotUTF8AreKeptAndShownAsReplacementCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;
  };
  // Each offending byte is kept by itself: the cut sequence E2 82 gives 0xDCE2 and 0xDC82, not one
  // unit. Overlong forms, encoded surrogates and values above U+10FFFF count as invalid although
  // their bytes follow the usual lead and continuation pattern.
  const Case cases[] = {
      {"a lone byte of 0xFF", "x\xFFy", {u'x', 0xDCFF, u'y'}},
      {"a continuation byte alone", "\x80", {0xDC80}},
      {"a sequence cut short", "a\xE2\x82", {u'a', 0xDCE2, 0xDC82}},
      {"an overlong slash", "\xC0\xAF", {0xDCC0, 0xDCAF}},
      {"an encoded surrogate", "\xED\xA0\x80", {0xDCED, 0xDCA0, 0xDC80}},
      {"past the last code point", "\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},
      {"valid text around an invalid byte", "\xC3\xBC\xFE\xC3\xBC", {0xFC, 0xDCFE, 0xFC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tavo::String text(c.bytes);
    EXPECT_EQ(c.units, text.toUTF16());
    EXPECT_EQ(text.toUTF16(), tavo::String(c.bytes.c_str()).toUTF16());
    std::string shown = text.toUTF8();
    EXPECT_NE(std::string::npos, shown.find("\xEF\xBF\xBD"));
  }
}

TEST(StringTest, FormatIsPrintfStyle) {
  EXPECT_TRUE(tavo::String::format("%d blocks", -42) == "-42 blocks");
  EXPECT_TRUE(tavo::String::format("%08x", 0x1a2bu) == "00001a2b");
  EXPECT_TRUE(tavo::String::format("%s=%s", "key", "value") == "key=value");
  EXPECT_TRUE(tavo::String::format("%llu", 18446744073709551615ull) == "18446744073709551615");
  EXPECT_TRUE(tavo::String::format("plain") == "plain");
  EXPECT_TRUE(tavo::String::format("100%%") == "100%");
}

TEST(StringTest, FormatReadsTheWindowsSixtyFourBitModifier) {
  EXPECT_TRUE(tavo::String::format("\\\\.\\PhysicalDrive%I64u", 12ull) == "\\\\.\\PhysicalDrive12");
  // Width and flags in front of I64 still apply: 7 is padded to five places and -1 to three on the
  // right. The I64u after %% is plain text, so the modifier must not be replaced there.
  EXPECT_TRUE(tavo::String::format("%5I64u|%-3I64d|%%I64u", 7ull, -1ll) == "    7|-1 |%I64u");
}

TEST(StringTest, FromUInt64GivesDecimalText) {
  EXPECT_TRUE(tavo::String::fromUInt64(0) == "0");
  EXPECT_TRUE(tavo::String::fromUInt64(1234567890123ull) == "1234567890123");
  EXPECT_TRUE(tavo::String::fromUInt64(UINT64_MAX) == "18446744073709551615");
}

TEST(StringTest, ComparisonsAreExactAndOrdered) {
  tavo::String path("\\\\.\\PhysicalDrive1");
  EXPECT_TRUE(path != "\\\\.\\physicaldrive1");
  EXPECT_TRUE(path.lower() == "\\\\.\\physicaldrive1");
  // lower() returned a new text and left path as it was, unlike makeLower() below, which changes
  // its own object.
  EXPECT_TRUE(path == "\\\\.\\PhysicalDrive1");
  EXPECT_TRUE(tavo::String("a") < tavo::String("b"));
  EXPECT_FALSE(tavo::String("b") < tavo::String("a"));
  // Order goes by code value without folding case: A is 65 and a is 97, so A comes first.
  EXPECT_LT(tavo::String("A").compare("a"), 0);
  EXPECT_EQ(0, tavo::String("same").compare("same"));
  tavo::String upper("ABC");
  upper.makeLower();
  EXPECT_TRUE(upper == "abc");
}

// Folding is for drive paths and file system names: ASCII letters only, the same under every locale. Under the
// Turkish one the locale's own folding makes "I" a dotless i, and the path of drive 2 would match nothing.
TEST(StringTest, LowerFoldsASCIILettersOnlyWhateverTheLocale) {
  quarn_test::ScopedProcessLocale turkish("tr_TR.UTF-8");
  QUARN_REQUIRE_LOCALE(turkish);
  // The characters @, [, ` and { sit right beside the letter ranges and catch a bound that is off
  // by one. The last row has accented capitals, which must keep their bytes.
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"\\\\.\\PHYSICALDRIVE2", "\\\\.\\physicaldrive2"},
      {"REISERFS", "reiserfs"},
      {"@[`{ AZ az 09", "@[`{ az az 09"},
      {"\xC3\x84\xC4\xB0\xC3\x89 stay", "\xC3\x84\xC4\xB0\xC3\x89 stay"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const tavo::String text(c.text);
    EXPECT_EQ(text.lower().toUTF8(), c.folded);
    tavo::String folded = text;
    EXPECT_EQ(folded.makeLower().toUTF8(), c.folded);
  }
}

TEST(StringTest, ConcatenationJoinsInOrder) {
  tavo::String text("b");
  text += "c";
  text += tavo::String("d");
  EXPECT_TRUE("a" + text + "e" == "abcde");
  EXPECT_TRUE(tavo::String().isEmpty());
  EXPECT_FALSE(text.isEmpty());
  // A null narrow pointer counts as empty text. The cast is needed to choose that constructor,
  // since a bare nullptr names no pointer type.
  EXPECT_TRUE(tavo::String(static_cast<const char*>(nullptr)).isEmpty());
}

}  // namespace
