// quarn-inspect --svg: a valid standalone picture with an area per extent, names from the disk escaped, and the
// bar's colours where a browser draws them.
#include "svg_report.h"
#include "test_images.h"
#include "tool_process.h"

#include <tavo/errors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

constexpr const char* kHostileName = "<script>&\"'";
constexpr const char* kMarkupName = "]]><x/>&amp;";

// A 64 MiB GPT made by sgdisk: two named partitions and free space after them.
class SvgMapTest : public testing::Test {
 protected:
  void SetUp() override {
    makeZeroFile(image, 64ull << 20);
    writeLayout(image, "",
                {{"sgdisk", "-n", "1:2048:+16M", "-t", "1:EF00", "-c", std::string("1:") + kHostileName, "-n",
                  "2:0:+24M", "-t", "2:8300", "-c", std::string("2:") + kMarkupName, "{}"}});
    ProcessResult result = runTool({"--svg", svg, image});
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  // xmllint's answer to an XPath expression over the picture; elements are matched by local name, the picture's
  // elements being in the SVG namespace.
  std::string query(const std::string& expression) const {
    std::string answer = runChecked({"xmllint", "--xpath", expression, svg});
    return answer.empty() || answer.back() != '\n' ? answer : answer.substr(0, answer.size() - 1);
  }

  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  std::string svg = scratch.file("map.svg");
};

TEST_F(SvgMapTest, IsValidXmlWithAnAreaPerExtent) {
  runChecked({"xmllint", "--noout", svg});
  nlohmann::ordered_json disk = runToolJson({"--json", image});
  const nlohmann::ordered_json& extents = disk["gpt"]["extents"];
  for (const nlohmann::ordered_json& extent : extents) {
    std::string start = std::to_string(extent["start"].get<std::uint64_t>());
    std::string length = std::to_string(extent["length"].get<std::uint64_t>());
    EXPECT_EQ(query("count(//*[local-name()='rect'][@data-start='" + start + "'][@data-length='" + length + "'])"),
              "1")
        << "extent at " << start;
  }
  // The extents, and the free space between the entry array and the first partition and after the last one, which
  // the document lists as free extents of its own.
  EXPECT_EQ(query("count(//*[local-name()='rect'][@class='area'])"), std::to_string(extents.size()));
  EXPECT_EQ(query("count(//*[local-name()='rect'][@data-kind='free'])"), "2");
}

// The names reach the picture as text: the parser gives them back as they are on the disk, and no element, entity
// or script of theirs is in the document.
TEST_F(SvgMapTest, NamesFromTheDiskAreText) {
  EXPECT_EQ(query("string(//*[local-name()='rect'][@data-start='2048']/*[local-name()='title'])"),
            "partition 1\nstart 2048, end 34815, length 32768 blocks\nsize 16 MiB\ntype EFI System\nname " +
                std::string(kHostileName));
  EXPECT_EQ(query("string(//*[local-name()='rect'][@data-start='34816']/*[local-name()='title'])"),
            "partition 2\nstart 34816, end 83967, length 49152 blocks\nsize 24 MiB\ntype Linux filesystem\nname " +
                std::string(kMarkupName));
  EXPECT_EQ(query("string(//*[@id='bar']/*[local-name()='text'][1])"), kHostileName);
  EXPECT_EQ(query("count(//*[not(local-name()='svg' or local-name()='g' or local-name()='rect' or "
                  "local-name()='title' or local-name()='text' or local-name()='line')])"),
            "0");
  std::ifstream file(svg);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("<script"), std::string::npos);
  EXPECT_EQ(text.find("<x/>"), std::string::npos);
}

// "-" writes the same picture to standard output, and nothing else there.
TEST_F(SvgMapTest, DashWritesThePictureAloneToStandardOutput) {
  ProcessResult result = runTool({"--svg", "-", image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::ifstream file(svg);
  EXPECT_EQ(result.out, std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
  EXPECT_EQ(result.err, "");
}

// Bidirectional controls and other format characters in a name would reorder the legend ("3 abc2 exe.abcd MiB"):
// the picture shows them as the terminal does, by the one rule for both, and holds none of their bytes.
TEST(SvgMap, FormatCharactersInNamesShowAsInTheTerminal) {
  ScratchDir scratch;
  std::string image = scratch.file("bidi.img");
  std::string svg = scratch.file("bidi.svg");
  makeZeroFile(image, 8ull << 20);
  writeLayout(image, "label: gpt\nsize=3MiB, name=\"abc\u202Egnp.exe\u2066\u200F\u00AD\u2028\x1b[0m\"\n", {});
  ProcessResult terminal = runTool({"--map", "--svg", svg, image});
  ASSERT_EQ(terminal.exitCode, 0) << terminal.err;
  std::string shown = "abc?gnp.exe?????[0m";
  std::string legendRow = "1  " + shown + "  3 MiB";
  EXPECT_NE(terminal.out.find("\n" + legendRow + "\n"), std::string::npos) << terminal.out;
  auto query = [&svg](const std::string& expression) {
    return runChecked({"xmllint", "--xpath", expression, svg});
  };
  EXPECT_EQ(query("string(//*[@id='legend']/*[local-name()='text'][last()])"), legendRow + "\n");
  EXPECT_EQ(query("string(//*[@id='bar']/*[local-name()='text'][1])"), shown + "\n");
  std::string tooltip = query("string(//*[@data-start='2048']/*[local-name()='title'])");
  EXPECT_NE(tooltip.find("\nname " + shown + "\n"), std::string::npos) << tooltip;
  std::ifstream file(svg, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const char* control : {"\u202E", "\u2066", "\u200F", "\u00AD", "\u2028", "\x1b"}) {
    EXPECT_EQ(text.find(control), std::string::npos) << control;
  }
}

// A 2 TiB disk: its GPT structures are a few blocks among four thousand million, yet each is drawn at the
// minimum width, and the scale says that the bar is not to scale there; a disk without such areas has no note.
TEST(SvgMap, TinyAreasKeepAMinimumWidthAndTheScaleSaysSo) {
  using quarn_inspect::MapExtent;
  using quarn_inspect::MapKind;
  std::uint64_t blocks = std::uint64_t{1} << 32;
  quarn_inspect::MapInput huge{blocks,
                               512,
                               {{MapKind::Table, 0, 34, 0, {}, {}, {}},
                                {MapKind::Partition, 2048, blocks - 2048 - 33, 1, "Linux filesystem",
                                 "Linux filesystem", "data"},
                                {MapKind::Table, blocks - 33, 33, 0, {}, {}, {}}}};
  quarn_inspect::MapInput plain{1000, 512,
                                {{MapKind::Partition, 0, 1000, 1, "Linux filesystem", "Linux filesystem", {}}}};
  ScratchDir scratch;
  std::string hugeSvg = scratch.file("huge.svg");
  std::string plainSvg = scratch.file("plain.svg");
  quarn_inspect::writeMapSvgFile(hugeSvg, "huge.img", huge);
  quarn_inspect::writeMapSvgFile(plainSvg, "plain.img", plain);
  auto query = [](const std::string& svg, const std::string& expression) {
    return runChecked({"xmllint", "--xpath", expression, svg});
  };
  EXPECT_EQ(query(hugeSvg, "count(//*[@class='area'])"), "4\n");
  EXPECT_EQ(query(hugeSvg, "count(//*[@class='area'][@width < 3])"), "0\n");
  EXPECT_EQ(query(hugeSvg, "count(//*[@class='area'][@data-kind='table'][@width = 3])"), "2\n");
  EXPECT_EQ(query(hugeSvg, "count(//*[@id='scale-note'])"), "1\n");
  EXPECT_EQ(query(hugeSvg, "string(//*[@id='scale']/*[local-name()='text'][last()])"), "2 TiB\n");
  EXPECT_EQ(query(plainSvg, "count(//*[@id='scale-note'])"), "0\n");
}

// A legend row longer than the bar goes on in rows of its own under it, without a swatch of their own, and the
// picture grows by them: forty copies of one entry, hidden under it, by their scattered numbers.
TEST(SvgMap, LongLegendRowsFoldUnderTheBar) {
  using quarn_inspect::MapExtent;
  using quarn_inspect::MapKind;
  quarn_inspect::MapInput copies{1000,
                                 512,
                                 {{MapKind::Partition, 0, 100, 1, "Linux filesystem", "Linux filesystem", {}}}};
  std::string hidden = "not drawn, hidden under partition 1: partitions 3";
  for (unsigned int number = 3; number <= 81; number += 2) {
    copies.extents.push_back(MapExtent{MapKind::Partition, 0, 100, number, "Linux filesystem", "Linux filesystem", {}});
    hidden += number == 3 || number > 65 ? "" : ", " + std::to_string(number);
  }
  hidden += " and 8 more";
  ScratchDir scratch;
  std::string svg = scratch.file("copies.svg");
  quarn_inspect::writeMapSvgFile(svg, "copies.img", copies);
  auto query = [&svg](const std::string& expression) {
    std::string answer = runChecked({"xmllint", "--xpath", expression, svg});
    return answer.substr(0, answer.size() - 1);
  };
  // Free space, partition 1, then the hidden ones in two rows.
  EXPECT_EQ(query("count(//*[@id='legend']/*[local-name()='text'])"), "4");
  EXPECT_EQ(query("count(//*[@id='legend']/*[local-name()='rect'])"), "3");
  std::string first = query("string(//*[@id='legend']/*[local-name()='text'][3])");
  std::string second = query("string(//*[@id='legend']/*[local-name()='text'][4])");
  EXPECT_LE(first.size(), 130u);
  EXPECT_EQ(first + " " + second, hidden);
  EXPECT_EQ(query("string(/*/@height)"), std::to_string(40 + 48 + 6 + 20 + 20 + 4 * 20 + 32));
}

// An unwritable target is an error that names it, not a picture silently lost.
TEST(SvgMap, UnwritableFileIsAnError) {
  EXPECT_THROW(quarn_inspect::writeMapSvgFile("/nonexistent-folder/map.svg", "disk.img", quarn_inspect::MapInput{}),
               tavo::CError);
}

struct EscapeCase {
  const char* name;
  std::string text;
  std::string escaped;
};

void PrintTo(const EscapeCase& row, std::ostream* out) { *out << row.name; }

class XmlEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscapeTest, GivesTextAParserTakes) {
  EXPECT_EQ(quarn_inspect::xmlEscaped(GetParam().text), GetParam().escaped);
}

const std::string kReplacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Texts, XmlEscapeTest,
    testing::Values(EscapeCase{"Markup", "<a href=\"x\">&'", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;"},
                    EscapeCase{"Multibyte", "Donn\xC3\xA9" "es \xE2\x82\xAC \xF0\x9F\x92\xBE",
                               "Donn\xC3\xA9" "es \xE2\x82\xAC \xF0\x9F\x92\xBE"},
                    EscapeCase{"ControlCharacters", std::string("a\x01" "b\x1b[31m\0c", 10),
                               "a" + kReplacement + "b" + kReplacement + "[31m" + kReplacement + "c"},
                    EscapeCase{"StrayContinuationByte", "a\x80" "b", "a" + kReplacement + "b"},
                    EscapeCase{"TruncatedSequence", "a\xE2\x82", "a" + kReplacement + kReplacement},
                    EscapeCase{"OverlongSlash", "\xC0\xAF", kReplacement + kReplacement},
                    EscapeCase{"Surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
                    EscapeCase{"NonCharacter", "\xEF\xBF\xBF", kReplacement + kReplacement + kReplacement}),
    [](const testing::TestParamInfo<EscapeCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tool_test
