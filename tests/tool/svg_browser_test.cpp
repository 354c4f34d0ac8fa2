// The SVG map of the demo disk as a browser draws it: a headless chromium screenshot shows each area's colour
// where the disk's blocks put it.
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tool_test {
namespace {

constexpr const char* kDemoImageScript = QUARN_FIXTURES_DIR "/../../tools/quarn-inspect/make-demo-image.sh";
// The bar's place in the picture: its left end, its width, and a row above the labels inside it.
constexpr double kBarLeft = 32;
constexpr double kBarWidth = 960;
constexpr int kBarRow = 48;

struct Rgb {
  int red;
  int green;
  int blue;
};

// A binary PPM ("P6", 8 bits a sample) as pngtopnm writes it.
class Pixmap {
 public:
  explicit Pixmap(std::string bytes) : data(std::move(bytes)) {
    std::istringstream header(data);
    std::string magic;
    int maximum = 0;
    header >> magic >> width >> height >> maximum;
    header.get();
    if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0) {
      throw std::runtime_error("not an 8-bit binary PPM");
    }
    offset = static_cast<std::size_t>(header.tellg());
    if (data.size() - offset < static_cast<std::size_t>(width) * height * 3) {
      throw std::runtime_error("the PPM is shorter than its header says");
    }
  }
  Rgb at(int x, int y) const {
    std::size_t index = offset + (static_cast<std::size_t>(y) * width + x) * 3;
    auto sample = [this](std::size_t at) { return static_cast<int>(static_cast<unsigned char>(data[at])); };
    return Rgb{sample(index), sample(index + 1), sample(index + 2)};
  }
  int width = 0;
  int height = 0;

 private:
  std::string data;
  std::size_t offset = 0;
};

Rgb rgbOf(const std::string& hexColour) {
  unsigned long value = std::strtoul(hexColour.c_str() + 1, nullptr, 16);
  return Rgb{static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)};
}

::testing::AssertionResult looksLike(const Rgb& actual, const Rgb& expected) {
  auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
  if (near(actual.red, expected.red) && near(actual.green, expected.green) && near(actual.blue, expected.blue)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "rgb(" << actual.red << "," << actual.green << "," << actual.blue
                                       << ") instead of rgb(" << expected.red << "," << expected.green << ","
                                       << expected.blue << ")";
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

TEST(SvgInBrowser, ScreenshotShowsTheAreasWhereTheBlocksLie) {
  ProcessResult version{-1, std::string(), std::string()};
  try {
    version = runProcess({"chromium", "--version"});
  } catch (const std::runtime_error& error) {
    GTEST_SKIP() << "chromium is not installed: " << error.what();
  }
  if (version.exitCode != 0) {
    GTEST_SKIP() << "chromium cannot run here: " << version.err;
  }
  ScratchDir scratch;
  std::string image = scratch.file("demo.img");
  std::string svg = scratch.file("demo.svg");
  std::string screenshot = scratch.file("demo.png");
  runChecked({"sh", kDemoImageScript, image});
  ProcessResult drawn = runTool({"--svg", svg, image});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
  auto attribute = [&svg](const std::string& path) {
    return trimmed(runChecked({"xmllint", "--xpath", "string(" + path + ")", svg}));
  };
  std::string size = attribute("/*/@width") + "," + attribute("/*/@height");

  // Headless with a fixed window and scale, a profile of its own and a time limit, so that a loaded machine
  // neither mixes runs nor hangs the suite.
  ProcessResult shot = runProcess({"timeout", "60", "chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                   "--hide-scrollbars", "--no-first-run", "--disable-dev-shm-usage",
                                   "--force-device-scale-factor=1",
                                   "--user-data-dir=" + scratch.file("profile"), "--window-size=" + size,
                                   "--screenshot=" + screenshot, "file://" + svg});
  if (shot.exitCode != 0 || !std::filesystem::exists(screenshot)) {
    GTEST_SKIP() << "chromium could not take a screenshot (exit " << shot.exitCode << "): " << shot.err;
  }
  Pixmap pixels(runChecked({"pngtopnm", screenshot}));
  ASSERT_GE(pixels.width, static_cast<int>(kBarLeft + kBarWidth));

  // The demo disk's blocks, 512 bytes each: its partitions and the free space before the backup GPT.
  constexpr double kDiskBlocks = 131072;
  struct Area {
    std::uint64_t start;
    std::uint64_t length;
  };
  for (Area area : {Area{2048, 32768}, Area{34816, 49152}, Area{83968, 45056}, Area{129024, 2015}}) {
    double middle = kBarLeft + (area.start + area.length / 2.0) / kDiskBlocks * kBarWidth;
    std::string fill =
        attribute("//*[local-name()='rect'][@data-start='" + std::to_string(area.start) + "']/@fill");
    ASSERT_FALSE(fill.empty()) << "no area starts at block " << area.start;
    EXPECT_TRUE(looksLike(pixels.at(static_cast<int>(middle), kBarRow), rgbOf(fill)))
        << "area at block " << area.start << ", pixel " << static_cast<int>(middle);
  }
  // The GPT's first blocks: a few pixels at the bar's left end, however small their share of the disk.
  std::string tableFill = attribute("//*[local-name()='rect'][@data-start='0']/@fill");
  EXPECT_TRUE(looksLike(pixels.at(static_cast<int>(kBarLeft) + 1, kBarRow), rgbOf(tableFill)));
  EXPECT_TRUE(looksLike(pixels.at(static_cast<int>(kBarLeft) + 5, kBarRow), rgbOf(
      attribute("//*[local-name()='rect'][@data-start='34']/@fill"))));
}

}  // namespace
}  // namespace tool_test
