// quarn-inspect's manual page keeps up with the tool: every option --help lists is described, and --version
// prints the version the page names.
#include "tool_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace tool_test {
namespace {

std::string manualPage() {
  std::filesystem::path page =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "tools" / "quarn-inspect" / "quarn-inspect.1";
  std::ifstream in(page);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines that head the page's described items: each follows a ".TP" line.
std::string itemHeads(const std::string& page) {
  std::istringstream lines(page);
  std::string heads;
  bool next = false;
  for (std::string line; std::getline(lines, line);) {
    if (next) {
      heads += line + "\n";
    }
    next = line == ".TP";
  }
  return heads;
}

// Whether option (in the page's escaped form) heads an item as a whole word, not as the start of a longer one.
bool headsOption(const std::string& heads, const std::string& option) {
  for (std::size_t at = heads.find(option); at != std::string::npos; at = heads.find(option, at + 1)) {
    char after = at + option.size() < heads.size() ? heads[at + option.size()] : '\n';
    if (!(after >= 'a' && after <= 'z') && after != '\\') {
      return true;
    }
  }
  return false;
}

TEST(ManualPage, DescribesEveryOptionOfTheHelp) {
  std::string heads = itemHeads(manualPage());
  ASSERT_FALSE(heads.empty());
  ProcessResult help = runTool({"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  const std::regex option("--([a-z][a-z-]*)");
  int options = 0;
  for (std::sregex_iterator match(help.out.begin(), help.out.end(), option), end; match != end; ++match) {
    std::string name = (*match)[1].str();
    std::string escaped = std::regex_replace(name, std::regex("-"), "\\-");
    SCOPED_TRACE(name);
    EXPECT_TRUE(headsOption(heads, "\\-\\-" + escaped)) << heads;
    ++options;
  }
  EXPECT_GT(options, 0);
}

TEST(ManualPage, NamesTheVersionTheToolPrints) {
  ProcessResult version = runTool({"--version"});
  ASSERT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, "quarn-inspect 0.1.0\n");
  EXPECT_NE(manualPage().find("\"quarn 0.1.0\""), std::string::npos);
}

}  // namespace
}  // namespace tool_test
