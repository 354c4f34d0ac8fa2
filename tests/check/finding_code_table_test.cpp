// The check's table of finding codes against the tables of docs/layout-check.md: the same codes, in the same
// order, each with the same severity.
#include "check/finding_code.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using CodeRow = std::pair<std::string, std::string>;

// The rows "| `code` | severity | ..." of the document's code tables.
std::vector<CodeRow> documentedCodes() {
  std::ifstream document(QUARN_DOCS_DIR "/layout-check.md");
  EXPECT_TRUE(document.is_open());
  const std::regex row(R"(^\| `([a-z0-9-]+)` \| (error|warning) \|)");
  std::vector<CodeRow> rows;
  std::smatch match;
  for (std::string line; std::getline(document, line);) {
    if (std::regex_search(line, match, row)) {
      rows.emplace_back(match[1], match[2]);
    }
  }
  return rows;
}

std::vector<CodeRow> tableCodes() {
  std::vector<CodeRow> rows;
  for (const quarn::check::FindingCodeEntry& entry : quarn::check::kFindingCodes) {
    rows.emplace_back(entry.code,
                      entry.severity == quarn::CLayoutFinding::SEVERITY_ERROR ? "error" : "warning");
  }
  return rows;
}

TEST(FindingCodeTable, MatchesTheDocumentedCodes) {
  EXPECT_EQ(tableCodes(), documentedCodes());
}

}  // namespace
