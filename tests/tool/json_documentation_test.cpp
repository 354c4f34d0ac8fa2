// Every key of quarn-inspect's JSON documents is listed in docs/json.md, which scripts read them by.
#include "json_documentation.h"
#include "test_images.h"
#include "tool_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tool_test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// An MBR whose logical partition holds FAT and whose primary one holds NTFS, a GPT beside it, and the boot sectors
// of each; between them the documents show every key but those of a mounted volume.
class JsonDocumentation : public testing::Test {
 protected:
  void SetUp() override {
    makeZeroFile(mbr, 40 * kMiB);
    writeLayout(mbr, "label: dos\nstart=2048, size=16MiB, type=7\ntype=5\nsize=16MiB, type=c\n", {});
    std::uint64_t logicalStart = sfdiskTable(mbr)["partitions"][2]["start"];
    formatAt(mbr, 2048 * 512, 16 * kMiB, {"mkfs.ntfs", "--quiet", "--force", "--fast", "-L", "DATA", "{}"});
    formatAt(mbr, logicalStart * 512, 16 * kMiB, {"mkfs.fat", "-F", "16", "-n", "LOGICAL", "{}"});
    makeZeroFile(gpt, 8 * kMiB);
    writeLayout(gpt, "label: gpt\nsize=2MiB, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=\"EFI\"\n", {});
  }

  ScratchDir scratch;
  std::string mbr = scratch.file("mbr.img");
  std::string gpt = scratch.file("gpt.img");
};

TEST_F(JsonDocumentation, ListsEveryKeyOfEveryDocument) {
  std::vector<std::vector<std::string>> runs{
      {"--json", mbr},
      {"--os", "--json", mbr},
      {"--json", gpt},
      {"--check", "--json", gpt},
      {"--boot-sector", "--json", "--partition", "1", mbr},
      {"--boot-sector", "--json", "--partition", "5", mbr},
      {"--drives", "--json"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.front() + " " + args[1] + " " + args.back());
    EXPECT_EQ(undocumentedKeys(runToolJsonAllowingWarnings(args)), std::vector<std::string>());
  }
}

}  // namespace
}  // namespace tool_test
