// An extended partition of the Linux type 0x85, made by sfdisk: every view of quarn-inspect shows it as what
// Linux walks it as, a container of logical partitions with no volume of its own.
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr std::uint64_t kImageBytes = 64ull * 1024 * 1024;
// The 0x85 partition is slot 2, between two Linux partitions.
const char kLayout[] =
    "label: dos\n"
    ",16M,83\n"
    ",32M,85\n"
    ",8M,83\n";
constexpr std::uint64_t kExtendedStart = 34816;

class LinuxExtended : public testing::Test {
 protected:
  void SetUp() override {
    makeZeroFile(image, kImageBytes);
    writeLayout(image, kLayout, {});
  }

  ScratchDir scratch;
  std::string image = scratch.file("linux-extended.img");
};

struct JsonView {
  const char* name;
  std::vector<std::string> options;
};

// The raw reader lists the slot, the system's reader its EBR beside it; both call it a container and probe it not.
TEST_F(LinuxExtended, IsAnUnprobedContainerInEveryJsonView) {
  for (const JsonView& view : {JsonView{"raw", {"--json"}}, JsonView{"os", {"--os", "--json"}}}) {
    SCOPED_TRACE(view.name);
    std::vector<std::string> args = view.options;
    args.push_back(image);
    std::vector<OrderedJson> partitions = partitionsOf(runToolJsonAllowingWarnings(args)["mbr"]);
    ASSERT_EQ(partitions.size(), 3u);
    for (const OrderedJson& partition : partitions) {
      SCOPED_TRACE(partition.dump());
      bool extended = partition["mbr_type"] == 0x85;
      EXPECT_EQ(partition["container"], extended);
      EXPECT_EQ(partition["file_system"], extended ? OrderedJson() : OrderedJson("unknown"));
    }
    EXPECT_EQ(partitions[1]["start"], kExtendedStart);
  }
}

TEST_F(LinuxExtended, TableMapAndPictureShowAContainer) {
  ProcessResult text = runTool({"--map", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("0x85 Linux extended  container"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Extended partition at block " + std::to_string(kExtendedStart) +
                          ": --os reads its logical partitions."),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("2  0x85 Linux extended  32 MiB  (extended)"), std::string::npos) << text.out;

  ProcessResult svg = runTool({"--svg", "-", image});
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  EXPECT_NE(svg.out.find("data-kind=\"container\" data-start=\"" + std::to_string(kExtendedStart) + "\""),
            std::string::npos)
      << svg.out;
}

TEST_F(LinuxExtended, HasNoBootSectorToRead) {
  ProcessResult result = runTool({"--boot-sector", "--partition", "2", image});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "quarn-inspect: partition 2 is an extended partition: it holds logical partitions, not a volume\n");
}

}  // namespace
}  // namespace tool_test
