// quarn-inspect's exit codes: 0 on success, 1 with one line on standard error when reading fails, 2 on misuse.
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {
namespace {

constexpr std::uint64_t kImageBytes = 8 * 1024 * 1024;

// The images a row may name: "{gpt}" a valid GPT image, "{broken}" one whose both GPT headers are zeroed,
// "{tiny}" a file shorter than one block, "{zeros}" a blank image, "{folder}" a directory that is no mount point,
// "{fifo}" a named pipe, which no writer ever opens, "{fatstart}" the first 60 bytes of a FAT volume, which hold
// its whole BPB but not a sector.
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
    if (mkfifo(path("fifo").c_str(), 0600) != 0) {
      throw std::runtime_error("mkfifo " + path("fifo") + ": " + std::strerror(errno));
    }
    makeZeroFile(path("fat"), kImageBytes);
    runChecked({"mkfs.fat", path("fat")});
    std::filesystem::copy_file(path("fat"), path("fatstart"));
    std::filesystem::resize_file(path("fatstart"), 60);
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
     "quarn-inspect: no FAT, exFAT or NTFS boot sector in block 0 of {zeros} (Error reading FAT filesystem header. "
     "Invalid data.)\n"},
    {"OsMissingFile", {"--os", "/nonexistent/disk.img"}, 1, "quarn-inspect: "},
    {"BootSectorOfNoMountPoint", {"--boot-sector", "{folder}"}, 1, "quarn-inspect: {folder} is not the mount point"},
    {"BootSectorOfAnUnknownVolume", {"--boot-sector", "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\"}, 1,
     "quarn-inspect: "},
    {"FIFO", {"{fifo}"}, 1, "quarn-inspect: {fifo} is a FIFO, not a disk image or a block device"},
    {"FIFOJson", {"--json", "{fifo}"}, 1, "quarn-inspect: {fifo} is a FIFO, not a disk image or a block device"},
    {"FIFOBootSector", {"--boot-sector", "{fifo}"}, 1, "quarn-inspect: {fifo} is a FIFO"},
    {"FIFOOs", {"--os", "{fifo}"}, 1, "quarn-inspect: {fifo} is a FIFO"},
    {"CharacterDevice", {"/dev/zero"}, 1,
     "quarn-inspect: /dev/zero is a character device, not a disk image or a block device"},
    {"CharacterDeviceBootSector", {"--boot-sector", "/dev/null"}, 1, "quarn-inspect: /dev/null is a character device"},
    {"DiskOfAFolder", {"{folder}"}, 1, "quarn-inspect: {folder} is a directory, not a disk image or a block device"},
    {"BootSectorOfLessThanASector", {"--boot-sector", "{fatstart}"}, 1,
     "quarn-inspect: the volume is smaller than one sector of 512 bytes"},
    {"BootSectorOfAFATVolume", {"--boot-sector", "{fat}"}, 0, nullptr},
    {"UnknownOption", {"--bogus", "{gpt}"}, 2, nullptr},
    {"NoPath", {"--json"}, 2, nullptr},
    {"EmptyPath", {""}, 2, nullptr},
    {"TwoPaths", {"{gpt}", "{zeros}"}, 2, nullptr},
    {"BlockSizeNotASectorSize", {"--block-size", "1000", "{gpt}"}, 2, nullptr},
    {"BlockSizeNotANumber", {"--block-size", "big", "{gpt}"}, 2, nullptr},
    {"BlockSizeWithBootSector", {"--boot-sector", "--block-size", "512", "{gpt}"}, 2, nullptr},
    {"BlockSizeWithOs", {"--os", "--block-size", "512", "{gpt}"}, 2, nullptr},
    {"OsWithBootSector", {"--os", "--boot-sector", "{gpt}"}, 2, nullptr},
    {"DrivesWithPath", {"--drives", "{gpt}"}, 2, nullptr},
    {"DrivesWithOs", {"--drives", "--os"}, 2, nullptr},
    {"SvgWithoutAFileName", {"--svg", "", "{gpt}"}, 2, nullptr},
    {"SvgToStandardOutputWithMap", {"--svg", "-", "--map", "{gpt}"}, 2, nullptr},
    {"SvgToStandardOutputWithJson", {"--svg", "-", "--json", "{gpt}"}, 2, nullptr},
    // The check's findings follow the table of a run with --map or --svg; --check alone prints no table.
    {"CheckWithMap", {"--check", "--map", "{gpt}"}, 2, nullptr},
    {"CheckWithSvg", {"--check", "--svg", "/nonexistent/map.svg", "{gpt}"}, 2, nullptr},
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

// A loop device of the test's own, far above those that losetup --find hands out (always the lowest free one), so
// that no test running beside it attaches a file to it meanwhile; empty when the kernel makes none.
std::string unattachedLoopDevice() {
  constexpr int kLoopNumber = 240;
  int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) {
    return std::string();
  }
  int added = ::ioctl(control, LOOP_CTL_ADD, kLoopNumber);
  bool exists = added >= 0 || errno == EEXIST;
  ::close(control);
  std::string device = "/dev/loop" + std::to_string(kLoopNumber);
  std::error_code error;
  return exists && std::filesystem::is_block_file(device, error) ? device : std::string();
}

// A loop device with no file behind it has no block to read, like an image shorter than one.
TEST(ExitCodeOnDevices, AnEmptyLoopDeviceHasNoDisk) {
  std::string device = unattachedLoopDevice();
  if (device.empty()) {
    GTEST_SKIP() << "the kernel makes no loop device here";
  }
  if (runProcess({"losetup", device}).exitCode == 0) {
    GTEST_SKIP() << device << " has a file attached";
  }
  // A disk run names the path the user gave, not the drive path the system knows the device by.
  const std::string noMedium = "quarn-inspect: " + device + " has no medium";
  const std::pair<const char*, std::string> cases[] = {
      {"--json", noMedium}, {"--check", noMedium}, {"--os", noMedium}, {"--boot-sector", " smaller than one "}};
  for (const auto& [option, message] : cases) {
    SCOPED_TRACE(option);
    ProcessResult result = runTool({option, device});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
}

// Output that cannot be written is a failed run, not a report that nobody got.
TEST(ExitCodeOfOutput, AFullDiskUnderTheOutputFailsTheRun) {
  ScratchDir scratch;
  std::string image = scratch.file("gpt.img");
  makeZeroFile(image, kImageBytes);
  writeLayout(image, "label: gpt\nsize=1MiB\n", {});
  for (const char* format : {"--json", "--block-size=512"}) {
    SCOPED_TRACE(format);
    ProcessResult result = runProcess({"sh", "-c", "exec \"$0\" \"$1\" \"$2\" >/dev/full", QUARN_INSPECT_PATH,
                                       format, image});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "quarn-inspect: could not write the output: No space left on device\n");
  }
}

}  // namespace
}  // namespace tool_test
