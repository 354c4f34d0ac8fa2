// quarn-inspect's exit codes: 0 on success, 1 with one line on standard error when reading fails, 2 on misuse.
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

constexpr std::uint64_t kImageBytes = 8 * 1024 * 1024;

// The images a row may name: "{gpt}" a valid GPT image, "{broken}" one whose both GPT headers are zeroed,
// "{tiny}" a file shorter than one block, "{zeros}" a blank image, "{folder}" a directory that is no mount point.
class ExitCodeImages {
 public:
  ExitCodeImages() {
    makeZeroFile(path("gpt"), kImageBytes);
    writeLayout(path("gpt"), "label: gpt\nsize=1MiB, name=\"one\"\n", {});
    makeZeroFile(path("broken"), kImageBytes);
    writeLayout(path("broken"), "label: gpt\nsize=1MiB\n", {});
    zeroBytes(path("broken"), 512, 512);
    zeroBytes(path("broken"), kImageBytes - 512, 512);
    makeZeroFile(path("tiny"), 100);
    makeZeroFile(path("zeros"), kImageBytes);
    std::filesystem::create_directory(path("folder"));
  }
  std::string path(const std::string& name) const { return scratch.file(name + ".img"); }
  std::vector<std::string> resolve(std::vector<std::string> args) const {
    for (std::string& arg : args) {
      if (arg.size() > 2 && arg.front() == '{' && arg.back() == '}') {
        arg = path(arg.substr(1, arg.size() - 2));
      }
    }
    return args;
  }
  // text with each "{name}" in it replaced by that image's path.
  std::string resolveText(std::string text) const {
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
      std::size_t close = text.find('}', open);
      if (close == std::string::npos) {
        break;
      }
      std::string image = path(text.substr(open + 1, close - open - 1));
      text.replace(open, close - open + 1, image);
      open += image.size() - 1;
    }
    return text;
  }

 private:
  ScratchDir scratch;
};

struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  // For exit code 1: a text the one line on standard error holds.
  const char* message;
};

void PrintTo(const ExitCase& row, std::ostream* out) { *out << row.name; }

const ExitCase kExitCases[] = {
    {"Success", {"{gpt}"}, 0, nullptr},
    {"Help", {"--help"}, 0, nullptr},
    {"MissingFile", {"/nonexistent/disk.img"}, 1, "quarn-inspect: "},
    {"MissingFileJson", {"--json", "/nonexistent/disk.img"}, 1, "quarn-inspect: "},
    {"MissingVolume", {"--boot-sector", "/nonexistent/volume.img"}, 1, "quarn-inspect: "},
    {"BothGPTHeadersCorrupt", {"--json", "{broken}"}, 1,
     "quarn-inspect: GPT header AND GPT backup header seem to be corrupted. Refusing to load partition information."},
    {"ShorterThanABlock", {"{tiny}"}, 1, "quarn-inspect: the image is smaller than one block of 512 bytes"},
    {"NoFATBootSector", {"--boot-sector", "{zeros}"}, 1,
     "quarn-inspect: Error reading FAT filesystem header. Invalid data."},
    {"OsMissingFile", {"--os", "/nonexistent/disk.img"}, 1, "quarn-inspect: "},
    {"BootSectorOfNoMountPoint", {"--boot-sector", "{folder}"}, 1, "quarn-inspect: {folder} is not the mount point"},
    {"BootSectorOfAnUnknownVolume", {"--boot-sector", "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\"}, 1,
     "quarn-inspect: "},
    {"UnknownOption", {"--bogus", "{gpt}"}, 2, nullptr},
    {"NoPath", {"--json"}, 2, nullptr},
    {"TwoPaths", {"{gpt}", "{zeros}"}, 2, nullptr},
    {"BlockSizeNotASectorSize", {"--block-size", "1000", "{gpt}"}, 2, nullptr},
    {"BlockSizeNotANumber", {"--block-size", "big", "{gpt}"}, 2, nullptr},
    {"BlockSizeWithBootSector", {"--boot-sector", "--block-size", "512", "{gpt}"}, 2, nullptr},
    {"BlockSizeWithOs", {"--os", "--block-size", "512", "{gpt}"}, 2, nullptr},
    {"OsWithBootSector", {"--os", "--boot-sector", "{gpt}"}, 2, nullptr},
    {"DrivesWithPath", {"--drives", "{gpt}"}, 2, nullptr},
    {"DrivesWithOs", {"--drives", "--os"}, 2, nullptr},
};

class ExitCode : public testing::TestWithParam<ExitCase> {
 protected:
  static void SetUpTestSuite() { images = new ExitCodeImages(); }
  static void TearDownTestSuite() {
    delete images;
    images = nullptr;
  }
  static ExitCodeImages* images;
};

ExitCodeImages* ExitCode::images = nullptr;

TEST_P(ExitCode, TellsHowTheRunEnded) {
  const ExitCase& row = GetParam();
  ProcessResult result = runTool(images->resolve(row.args));
  ASSERT_EQ(result.exitCode, row.exitCode) << result.err;
  if (row.exitCode == 0) {
    EXPECT_NE(result.out, "");
    EXPECT_EQ(result.err, "");
  } else if (row.exitCode == 1) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.back(), '\n');
    EXPECT_EQ(result.err.rfind(images->resolveText(row.message), 0), 0u) << result.err;
  } else {
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ExitCode, testing::ValuesIn(kExitCases),
                         [](const testing::TestParamInfo<ExitCase>& param) { return param.param.name; });

// A device reports its own block size, so one given for it is refused before anything is read.
TEST(ExitCodeOnDevices, BlockSizeGivenForADeviceIsAUsageError) {
  const char* device = "/dev/loop0";
  std::error_code error;
  if (!std::filesystem::is_block_file(device, error)) {
    GTEST_SKIP() << device << " is not a block device here";
  }
  ProcessResult result = runTool({"--block-size", "4096", device});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("--block-size"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tool_test
