// quarn-inspect's table on a terminal: fitted to its width, aligned by display width where names are CJK; and the
// columns --output chooses, on a terminal or a pipe.
#include "terminal_text.h"
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

constexpr const char* kDemoImageScript = QUARN_FIXTURES_DIR "/../../tools/quarn-inspect/make-demo-image.sh";

// Code points of a UTF-8 text, each with its columns as a terminal gives them: 2 for the CJK blocks these tests
// write, 1 for the others.
std::size_t columnsOnScreen(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[offset]);
    std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t codePoint = bytes == 1 ? lead : lead & (0x7F >> bytes);
    for (std::size_t i = 1; i < bytes && offset + i < text.size(); ++i) {
      codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3F);
    }
    columns += (codePoint >= 0x2E80 && codePoint <= 0xA4CF) || (codePoint >= 0xAC00 && codePoint <= 0xD7A3) ? 2 : 1;
    offset += bytes;
  }
  return columns;
}

// The tool on a terminal of the given width, as script gives it one.
ProcessResult runOnTerminal(const std::vector<std::string>& args, std::size_t width) {
  std::string command = "stty cols " + std::to_string(width) + "; exec '" + std::string(QUARN_INSPECT_PATH) + "'";
  for (const std::string& arg : args) {
    command += " '" + arg + "'";
  }
  return runProcess({"env", "NO_COLOR=1", "script", "-qec", command, "/dev/null"});
}

// The heading line of the table after the line starting with title, and the rows under it.
std::vector<std::string> tableAfter(const std::vector<std::string>& lines, const std::string& title) {
  std::vector<std::string> rows;
  std::size_t line = 0;
  while (line < lines.size() && lines[line].rfind(title, 0) != 0) {
    ++line;
  }
  for (++line; line < lines.size() && !lines[line].empty() && lines[line].rfind("Extended ", 0) != 0; ++line) {
    rows.push_back(lines[line]);
  }
  return rows;
}

// The display column where text starts in line.
std::size_t columnOf(const std::string& line, const std::string& text) {
  std::size_t found = line.find(text);
  return found == std::string::npos ? std::string::npos : columnsOnScreen(line.substr(0, found));
}

struct FitCase {
  const char* name;
  // A GPT of three partitions named these, or the demo disk where empty.
  std::vector<std::string> names;
  std::vector<std::string> options;
  std::size_t width;
  // A cell a partition row shows in full.
  const char* shownCell;
};

void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

const FitCase kFitCases[] = {
    {"DemoAt80", {}, {}, 80, "EFI System"},
    {"DemoFromTheSystemAt80", {}, {"--os"}, 80, "EFI System"},
    {"DemoAt60", {}, {}, 60, "16.0 MiB"},
    {"CJKNamesAt80", {"\u6570\u636e\u5206\u533a", "Linux \u30eb\u30fc\u30c8", "plain"}, {}, 80, "\u6570\u636e\u5206\u533a"},
    {"CJKNamesAt60", {"\u6570\u636e\u5206\u533a\u6570\u636e\u5206\u533a", "\ud55c\uad6d\uc5b4 \uc774\ub984", "plain"}, {}, 60,
     "plain"},
};

class TerminalTable : public testing::TestWithParam<FitCase> {};

// No line of the report is wider than the terminal; the columns stay aligned where a name takes two columns a
// character, and a named GPT type shows by its name alone.
TEST_P(TerminalTable, FitsTheWidthAndKeepsTheColumnsAligned) {
  const FitCase& row = GetParam();
  ScratchDir scratch;
  std::string image = scratch.file("disk.img");
  if (row.names.empty()) {
    runChecked({"sh", kDemoImageScript, image});
  } else {
    makeZeroFile(image, 64 * 1024 * 1024);
    std::vector<std::string> sgdisk{"sgdisk"};
    for (std::size_t i = 0; i < row.names.size(); ++i) {
      std::string number = std::to_string(i + 1);
      sgdisk.insert(sgdisk.end(), {"-n", number + ":0:+8M", "-c", number + ":" + row.names[i]});
    }
    sgdisk.push_back("{}");
    writeLayout(image, "", {sgdisk});
  }
  std::vector<std::string> args = row.options;
  args.push_back(image);
  ProcessResult result = runOnTerminal(args, row.width);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> lines = linesOf(result.out);
  for (const std::string& line : lines) {
    // The path is the image's, as long as the scratch folder makes it.
    if (line.rfind("Path:", 0) != 0 && line.rfind("Drive:", 0) != 0) {
      EXPECT_LE(columnsOnScreen(line), row.width) << line;
    }
  }
  std::vector<std::string> table = tableAfter(lines, "GPT table, disk id ");
  ASSERT_GE(table.size(), 2u) << result.out;
  const std::string& headings = table[0];
  for (const char* heading : {"KIND", "START", "END", "SIZE"}) {
    EXPECT_NE(headings.find(heading), std::string::npos) << headings;
  }
  EXPECT_EQ(headings.find("GUID"), std::string::npos) << headings;
  EXPECT_NE(result.out.find(row.shownCell), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("C12A7328-F81F"), std::string::npos) << result.out;
  // Each text column starts where its heading starts, in display columns.
  std::vector<std::string> texts;
  for (const char* heading : {"TYPE", "NAME", "FILE SYSTEM"}) {
    if (headings.find(heading) != std::string::npos) {
      texts.push_back(heading);
    }
  }
  for (const std::string& line : table) {
    if (line.rfind("partition", 0) != 0) {
      continue;
    }
    for (const std::string& heading : texts) {
      std::size_t column = columnOf(headings, heading);
      std::size_t bytes = 0;
      for (std::size_t shown = 0; bytes < line.size() && shown < column;) {
        std::size_t length = 1;
        while (bytes + length < line.size() && (static_cast<unsigned char>(line[bytes + length]) & 0xC0) == 0x80) {
          ++length;
        }
        shown += columnsOnScreen(line.substr(bytes, length));
        bytes += length;
      }
      ASSERT_LT(bytes, line.size()) << line;
      EXPECT_NE(line[bytes], ' ') << heading << " in " << line;
      EXPECT_EQ(line[bytes - 1], ' ') << heading << " in " << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTable, testing::ValuesIn(kFitCases),
                         [](const testing::TestParamInfo<FitCase>& param) { return param.param.name; });

// On a pipe the table is whole: every column, the type with its GUID.
TEST(TerminalTable, IsWholeOnAPipe) {
  ScratchDir scratch;
  std::string image = scratch.file("demo.img");
  runChecked({"sh", kDemoImageScript, image});
  ProcessResult result = runTool({image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("C12A7328-F81F-11D2-BA4B-00A0C93EC93B EFI System"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  GUID  "), std::string::npos) << result.out;
}

// --output takes the columns by name in any case, the heading's spaces as "-" and "#" as ENTRY, in the order given,
// on a pipe and on a terminal, with no column dropped.
TEST(TerminalTable, OutputChoosesTheColumns) {
  ScratchDir scratch;
  std::string image = scratch.file("demo.img");
  runChecked({"sh", kDemoImageScript, image});
  ProcessResult piped = runTool({"--output", "name,Entry,start,FILE-SYSTEM,guid", image});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  std::vector<std::string> table = tableAfter(linesOf(piped.out), "GPT table, disk id ");
  ASSERT_EQ(table.size(), 8u) << piped.out;
  EXPECT_EQ(table[0], "NAME         #   START  FILE SYSTEM  GUID");
  EXPECT_EQ(table[1], "                     0");
  EXPECT_EQ(table[3].substr(0, 35), "EFI system   1    2048  unknown    ");

  ProcessResult narrow = runOnTerminal({"--output", "KIND,#,TYPE,NAME", image}, 30);
  ASSERT_EQ(narrow.exitCode, 0) << narrow.err;
  table = tableAfter(linesOf(narrow.out), "GPT table, disk id ");
  ASSERT_GE(table.size(), 4u) << narrow.out;
  EXPECT_EQ(table[0], "KIND       #  TYPE      NAME");
  EXPECT_EQ(table[3], "partition  1  EFI Sys\u2026  EFI sys\u2026");
}

// The drive listing on a narrow terminal: no line of its tables wider than the terminal, each volume still shown
// where it lies and where it is mounted; on a pipe every column stays. The drives are this host's own.
TEST(TerminalTable, DrivesFitTheWidth) {
  nlohmann::ordered_json listing = runToolJsonAllowingWarnings({"--drives", "--json"});
  if (listing["drives"].empty()) {
    GTEST_SKIP() << "no mounted volume of this host lies on a drive";
  }
  for (std::size_t width : {40, 60}) {
    SCOPED_TRACE(width);
    ProcessResult result = runOnTerminal({"--drives"}, width);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& line : linesOf(result.out)) {
      // A drive's heading names its path whole, and so do the warnings that reach the same terminal from standard
      // error (a volume that another test's loop device took away while the drives were listed).
      if (line.rfind("Drive ", 0) != 0 && line.rfind("quarn-inspect: ", 0) != 0) {
        EXPECT_LE(columnsOnScreen(line), width) << line;
      }
    }
    for (const char* heading : {"START  ", "END  ", "SIZE  ", "MOUNTED AT"}) {
      EXPECT_NE(result.out.find(heading), std::string::npos) << result.out;
    }
  }
  ProcessResult piped = runTool({"--drives"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  for (const char* heading : {"  LENGTH  ", "  LABEL  ", "  SERIAL  ", "  VOLUME\n"}) {
    EXPECT_NE(piped.out.find(heading), std::string::npos) << piped.out;
  }
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

class OutputRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(OutputRefused, IsAUsageError) {
  const RefusedCase& row = GetParam();
  ProcessResult result = runTool(row.args);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, OutputRefused,
    testing::Values(RefusedCase{"UnknownColumn", {"--output", "start,size,colour", "disk.img"},
                                "unknown column \"colour\"; the columns are KIND,ENTRY,START,END"},
                    RefusedCase{"EmptyName", {"--output", "start,,end", "disk.img"}, "unknown column \"\""},
                    RefusedCase{"WithJSON", {"--output", "start", "--json", "disk.img"}, "--json"}),
    [](const testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

struct CutCase {
  const char* text;
  std::size_t width;
  const char* cut;
};

// A cut never splits a wide character nor a UTF-8 sequence, and its ellipsis takes the last column.
TEST(DisplayWidth, CutsByColumnsNotBytes) {
  const CutCase cases[] = {
      {"plain", 5, "plain"},
      {"plainer", 5, "plai\u2026"},
      {"\u6570\u636e\u5206\u533a", 8, "\u6570\u636e\u5206\u533a"},
      {"\u6570\u636e\u5206\u533a", 5, "\u6570\u636e\u2026"},
      {"\u6570\u636e\u5206\u533a", 4, "\u6570\u2026"},
      {"caf\u00e9 e\u0301t\u00e9", 9, "caf\u00e9 e\u0301t\u00e9"},
      {"\xff\xfe", 2, "\xff\xfe"},
  };
  for (const CutCase& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(quarn_inspect::cutToWidth(row.text, row.width), row.cut);
    EXPECT_LE(quarn_inspect::displayWidth(row.cut), row.width);
  }
  EXPECT_EQ(quarn_inspect::displayWidth("\u6570\u636e Linux \u30eb\u30fc\u30c8 \ud55c\uad6d"), 22u);
  EXPECT_EQ(quarn_inspect::displayWidth("e\u0301"), 1u);
}

}  // namespace
}  // namespace tool_test
