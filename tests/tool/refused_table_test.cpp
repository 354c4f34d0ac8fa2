// quarn-inspect --os on disks whose table the raw reader reads and the system's rules refuse: the report shows no
// table, as the system does, and one warning line says why.
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr std::uint64_t kImageBytes = 16ull * 1024 * 1024;

void writeByte(const std::string& path, std::uint64_t offset, char byte) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.put(byte);
}

struct RefusedCase {
  const char* name;
  // Writes the disk at the path it is given.
  std::function<void(const std::string&)> make;
  // The table the raw reader reads and the system's layout lacks: "mbr" or "gpt".
  const char* table;
  const char* warning;
};

void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

const RefusedCase kCases[] = {
    {"PrimaryGPTHeaderDamaged",
     [](const std::string& image) {
       writeLayout(image, "", {{"sgdisk", "-n", "1:2048:+4M", "-t", "1:8300", "{}"}});
       zeroBytes(image, 512, 512);
     },
     "gpt",
     "quarn-inspect: warning: the system shows no GPT where the raw reader reads one: the primary GPT header is "
     "invalid, and the system's layout does not fall back to the alternate one (Linux does only when booted with "
     "the gpt option)\n"},
    {"MBRStatusByteInvalid",
     [](const std::string& image) {
       writeLayout(image, "label: dos\n,4M,83\n", {});
       writeByte(image, 446, 0x12);
     },
     "mbr",
     "quarn-inspect: warning: the system shows no MBR where the raw reader reads one: an MBR slot's status byte is "
     "neither 0x00 nor 0x80, and the system then reads no table\n"},
};

class RefusedTable : public testing::TestWithParam<RefusedCase> {
 protected:
  void SetUp() override {
    makeZeroFile(image, kImageBytes);
    GetParam().make(image);
  }

  ScratchDir scratch;
  std::string image = scratch.file("refused.img");
};

TEST_P(RefusedTable, SystemLayoutSaysWhyItShowsNoTable) {
  const RefusedCase& row = GetParam();
  ASSERT_FALSE(runToolJsonAllowingWarnings({"--json", image})[row.table].is_null()) << "the raw reader reads it";

  ProcessResult text = runTool({"--os", image});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find(std::string(row.table) == "gpt" ? "GPT table: none" : "MBR table: none"),
            std::string::npos)
      << text.out;
  // The warning comes before the layout check's findings, which say what the disk holds.
  EXPECT_EQ(text.err.rfind(row.warning, 0), 0u) << text.err;

  ProcessResult json = runTool({"--os", "--json", image});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_TRUE(OrderedJson::parse(json.out)[row.table].is_null()) << json.out;
  EXPECT_EQ(json.err, row.warning);
}

INSTANTIATE_TEST_SUITE_P(Disks, RefusedTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RefusedCase>& row) { return row.param.name; });

}  // namespace
}  // namespace tool_test
