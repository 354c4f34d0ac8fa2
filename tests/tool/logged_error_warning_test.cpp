// The warning for what the library logs and goes on without: a volume that vanished while it was read is named with
// the error's own text, as the drive listing names the volumes it leaves out.
#include "logged_error_warning.h"
#include "test_images.h"

#include "support/loop_device.h"
#include "support/mounted_volume.h"

#include <tavo/volumes.h>

#include <gtest/gtest.h>

#include <string>

namespace tool_test {
namespace {

const tavo::String kLibraryMessage("VolumeInfo could not be retrieved. will continue without it.");

TEST(LoggedErrorWarning, AVolumeThatVanishedIsNamedWithTheErrorsOwnText) {
  ScratchDir scratch;
  std::string image = scratch.file("volume.img");
  makeZeroFile(image, 16ull << 20);
  tavo::P<tavo::COnDemandVolumeInfo> info;
  std::string device;
  {
    quarn_test::LoopDevice loop(image);
    QUARN_REQUIRE_LOOP_DEVICE(loop);
    quarn_test::MountedVolume volume(loop.getPath(), quarn_test::MountedFileSystem::Ext4, "GONE");
    QUARN_REQUIRE_MOUNTED_VOLUME(volume);
    info = tavo::COnDemandVolumeInfo::fromRoot(tavo::CWindowsPath(tavo::String(volume.getMountPoint() + "/")));
    device = loop.getPath();
  }
  // Unmounted and detached: what the layout asks of the volume now fails as it does when a volume goes away.
  std::string volumeName = info->getID().toString().toUTF8();
  try {
    info->getLabel();
    FAIL() << "the label of a volume that is gone was read";
  } catch (const tavo::CError& error) {
    std::string warning = quarn_inspect::loggedErrorWarning(error, kLibraryMessage);
    std::string start = "the volume " + volumeName;
    std::string end = " could not be read: " + error.getMessage().toUTF8();
    EXPECT_EQ(warning.rfind(start, 0), 0u) << warning;
    ASSERT_GE(warning.size(), end.size());
    EXPECT_EQ(warning.substr(warning.size() - end.size()), end) << warning;
    // Between them at most the host device, which the loop device's node still names.
    std::string between = warning.substr(start.size(), warning.size() - start.size() - end.size());
    EXPECT_TRUE(between.empty() || between == " (" + device + ")") << warning;
    EXPECT_EQ(warning.find("VolumeInfo"), std::string::npos) << warning;
  }
}

TEST(LoggedErrorWarning, AnyOtherErrorKeepsTheLibrarysMessage) {
  tavo::CError error("The read failed", "", -1, tavo::CProps().add("path", "disk.img"));
  EXPECT_EQ(quarn_inspect::loggedErrorWarning(error, "Drive layout could not be read\nwill go on"),
            "Drive layout could not be read will go on: " + error.toString().toUTF8());
}

}  // namespace
}  // namespace tool_test
