// The map's lines folded to a width: breaks at spaces, long words cut, wide characters counted as two cells.
#include "map_text_fold.h"
#include "terminal_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

struct FoldCase {
  const char* name;
  std::string text;
  std::size_t width;
  std::vector<std::string> lines;
};

void PrintTo(const FoldCase& row, std::ostream* out) { *out << row.name; }

class MapTextFoldTest : public testing::TestWithParam<FoldCase> {};

TEST_P(MapTextFoldTest, FoldsToTheWidth) {
  const FoldCase& row = GetParam();
  std::vector<std::string> lines = quarn_inspect::foldedLines(row.text, row.width, 3);
  EXPECT_EQ(lines, row.lines);
  for (const std::string& line : lines) {
    EXPECT_LE(quarn_inspect::displayWidth(line), std::max<std::size_t>(row.width, 4)) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MapTextFoldTest,
    testing::Values(
        FoldCase{"Fits", "1  Linux filesystem  16 MiB", 27, {"1  Linux filesystem  16 MiB"}},
        FoldCase{"AtTheLastSpacesThatFit", "1  Linux filesystem  16 MiB", 22, {"1  Linux filesystem", "   16 MiB"}},
        FoldCase{"SpacesFillingTheLineEndIt", "ab  cd", 3, {"ab", "   c", "   d"}},
        FoldCase{"LongWordCut", "1  abcdefghijklmnop", 10, {"1", "   abcdefg", "   hijklmn", "   op"}},
        FoldCase{"TrailingSpacesDropped", "free space   ", 20, {"free space"}},
        // Each of these ideographs takes two cells: four fit in 8 cells, and the indent leaves room for two.
        FoldCase{"WideCharacters", "\u65E5\u672C\u8A9E\u306E\u540D\u524D", 8,
                 {"\u65E5\u672C\u8A9E\u306E", "   \u540D\u524D"}},
        FoldCase{"CombiningMarksTakeNoCell", "e\u0301e\u0301e\u0301 x", 4, {"e\u0301e\u0301e\u0301", "   x"}},
        // A width no wider than the indent still makes progress, a character a line.
        FoldCase{"NarrowerThanTheIndent", "abc", 2, {"ab", "   c"}},
        FoldCase{"Empty", "", 10, {""}}),
    [](const testing::TestParamInfo<FoldCase>& row) { return std::string(row.param.name); });

TEST(MapTextFold, CellsOfText) {
  EXPECT_EQ(quarn_inspect::displayWidth("EFI system"), 10u);
  EXPECT_EQ(quarn_inspect::displayWidth("\u30C7\u30FC\u30BF"), 6u);
  EXPECT_EQ(quarn_inspect::displayWidth("\xFF" "a"), 2u);
}

}  // namespace
}  // namespace tool_test
