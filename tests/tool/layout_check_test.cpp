// quarn-inspect's layout check: findings after the table on standard error, in the JSON document, and alone with
// --check, whose exit code tells whether any is an error.
#include "test_images.h"
#include "tool_process.h"

#include "json_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

// Runs the tool as a separate process on small GPT disk images and compares its exit code,
// standard output and standard error with expected values. One set of three images is built before
// a suite's first test and reached by its tests through a static pointer, so tests must only read
// them. The plain tests cover the ordinary text and JSON forms, the parameterized ones cover
// --check, and the last one covers option combinations that --check refuses.
constexpr std::uint64_t kImageBytes = 8 * 1024 * 1024;
// 8 MiB in 512-byte blocks is 16384 blocks, so the alternate header sits in block 16383; changing
// kImageBytes changes this text. --check prints it as it stands, while the ordinary run puts the
// program's name before it.
const char kPrimaryInvalid[] =
    "error: gpt-primary-header-invalid: The primary GPT header in block 1 is not valid (signature or header CRC32); "
    "the loading reads the alternate header in block 16383. (blocks 1 to 1)\n";

// "clean" a GPT made by sfdisk, "primary" the same with its primary header zeroed, "both" with both headers
// zeroed, which no reader loads.
class CheckImages {
 public:
  CheckImages() {
    for (const char* name : {"clean", "primary", "both"}) {
      makeZeroFile(path(name), kImageBytes);
      writeLayout(path(name), "label: gpt\nsize=1MiB\n", {});
    }
    // Zeroing has to follow writeLayout, which would otherwise write the headers anew. Offset 512
    // is block 1, the primary header; kImageBytes - 512 is the last block, the alternate.
    zeroBytes(path("primary"), 512, 512);
    zeroBytes(path("both"), 512, 512);
    zeroBytes(path("both"), kImageBytes - 512, 512);
  }
  std::string path(const std::string& name) const { return scratch.file(name + ".img"); }

 private:
  ScratchDir scratch;
};

class LayoutCheck : public testing::Test {
 protected:
  // CheckOnly inherits this pair, so each of the two suites builds its own images and frees them
  // before the other uses the same pointer.
  static void SetUpTestSuite() { images = new CheckImages(); }
  static void TearDownTestSuite() {
    delete images;
    images = nullptr;
  }
  static CheckImages* images;
};

CheckImages* LayoutCheck::images = nullptr;

TEST_F(LayoutCheck, TheTextFormShowsFindingsOnStandardErrorAfterTheTable) {
  ProcessResult result = runTool({images->path("primary")});
  // Without --check an error finding leaves the exit code at 0.
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("GPT table, disk id "), std::string::npos);
  EXPECT_EQ(result.err, std::string("quarn-inspect: ") + kPrimaryInvalid);

  ProcessResult clean = runTool({images->path("clean")});
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
}

TEST_F(LayoutCheck, TheJSONDocumentHoldsTheFindingsAndStandardErrorStaysEmpty) {
  nlohmann::ordered_json document = runToolJson({"--json", images->path("primary")});
  EXPECT_EQ(document["findings"],
            nlohmann::ordered_json::parse(
                R"([{"severity":"error","code":"gpt-primary-header-invalid","message":"The primary GPT header in )"
                R"(block 1 is not valid (signature or header CRC32); the loading reads the alternate header in )"
                R"(block 16383.","start":1,"length":1}])"));
  EXPECT_EQ(runToolJson({"--json", images->path("clean")})["findings"], nlohmann::ordered_json::array());
}

struct CheckCase {
  const char* name;
  std::vector<std::string> options;
  const char* image;
  int exitCode;
  // Standard output, or for --json the codes of the findings the document lists.
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name.
void PrintTo(const CheckCase& row, std::ostream* out) { *out << row.name; }

const CheckCase kCheckCases[] = {
    {"Clean", {}, "clean", 0, ""},
    {"PrimaryHeaderInvalid", {}, "primary", 3, kPrimaryInvalid},
    // The check reads on where the readers refuse the disk.
    {"BothHeadersInvalid", {"--json"}, "both", 3, "gpt-headers-invalid "},
    {"CleanJson", {"--json"}, "clean", 0, ""},
};

class CheckOnly : public LayoutCheck, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckOnly, PrintsOnlyTheFindingsAndExitsThreeOnAnError) {
  const CheckCase& row = GetParam();
  std::vector<std::string> args{"--check"};
  args.insert(args.end(), row.options.begin(), row.options.end());
  args.push_back(images->path(row.image));
  ProcessResult result = runTool(args);
  EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
  EXPECT_EQ(result.err, "");
  // A row without options is compared as text; a row with any option is parsed as JSON, so its
  // options must include --json.
  if (row.options.empty()) {
    EXPECT_EQ(result.out, row.out);
    return;
  }
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(result.out);
  std::vector<std::string> keys;
  for (const auto& item : document.items()) {
    keys.push_back(item.key());
  }
  // ordered_json keeps the keys in document order, so this checks their order as well as their
  // presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "findings", "schema_version"}));
  EXPECT_EQ(document["schema_version"], quarn::documents::kSchemaVersion);
  EXPECT_EQ(document["path"], images->path(row.image));
  std::string codes;
  for (const auto& finding : document["findings"]) {
    // Each code is followed by a space, hence the one ending the expected "gpt-headers-invalid ";
    // no findings give an empty string.
    codes += finding["code"].get<std::string>() + " ";
  }
  EXPECT_EQ(codes, row.out);
}

INSTANTIATE_TEST_SUITE_P(Runs, CheckOnly, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& param) { return param.param.name; });

TEST(LayoutCheckOptions, CheckTakesNoBootSectorDrivesOrMap) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--check", "--boot-sector", "disk.img"}, {"--check", "--drives"}, {"--check", "--map", "disk.img"}}) {
    SCOPED_TRACE(args[1]);
    ProcessResult result = runTool(args);
    // Refused options exit with 2, distinct from the 3 that reports an error finding.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace tool_test
