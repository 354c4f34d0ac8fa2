// The layout check on a real block device: a loop device of 4096-byte sectors, named by its physical drive path.
#include "check/finding_codes.h"
#include "support/loop_device.h"
#include "support/tool_image.h"

#include <quarn/layout_check.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kSectorBytes = 4096;

TEST(LayoutCheckOnDevice, CorruptPrimaryArrayOnFourKilobyteSectors) {
  QUARN_REQUIRE_TOOL("sfdisk");
  QUARN_REQUIRE_TOOL("sgdisk");
  quarn_test::TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 8 * 1024 * 1024);
  {
    quarn_test::LoopDevice loop(image, kSectorBytes);
    QUARN_REQUIRE_LOOP_DEVICE(loop);
    quarn_test::runCommand("printf 'label: gpt\\nstart=256, size=256, type=L\\n' | sfdisk --quiet '" +
                           loop.getPath() + "'");
  }
  // A byte of the first entry's name, in the array that starts in block 2.
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(2 * kSectorBytes + 60);
  file.put('X');
  file.close();

  quarn_test::LoopDevice loop(image, kSectorBytes);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  quarn_test::CommandResult verdict = quarn_test::runCommandResult("sgdisk -v '" + loop.getPath() + "'");
  EXPECT_NE((verdict.output + verdict.errors).find("The CRC for the main partition table is invalid"),
            std::string::npos)
      << verdict.output << verdict.errors;
  tavo::P<quarn::LayoutFindings> findings = quarn::CLayoutCheck().examineDisk(loop.getPhysicalDrivePath().c_str());
  ASSERT_EQ(quarn_test::codesOf(*findings), std::vector<std::string>{"gpt-primary-array-crc"});
  EXPECT_EQ((*findings)[0]->getStart(), 2u);
  EXPECT_EQ((*findings)[0]->getLength(), 4u);
}

}  // namespace
