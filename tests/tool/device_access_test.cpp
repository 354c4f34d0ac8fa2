// A user whom the host refuses a disk learns why in the host's words, and for a block device what to do about it:
// run as root, or join the group that the device lets read.
#include "tool_process.h"

#include "support/host_files.h"
#include "support/loop_device.h"
#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tool_test {
namespace {

// Gives a device node back the owner and mode it had, whatever a test set meanwhile.
class NodeRestorer {
 public:
  explicit NodeRestorer(const std::string& nodePath) : path(nodePath), valid(::stat(path.c_str(), &original) == 0) {}
  ~NodeRestorer() {
    if (valid) {
      static_cast<void>(::chown(path.c_str(), original.st_uid, original.st_gid));
      static_cast<void>(::chmod(path.c_str(), original.st_mode & 07777));
    }
  }
  NodeRestorer(const NodeRestorer&) = delete;
  NodeRestorer& operator=(const NodeRestorer&) = delete;

 private:
  std::string path;
  struct stat original;
  bool valid;
};

TEST(DeviceAccess, ARefusedUserIsToldWhyAndWhatToDo) {
  if (!quarn_test::runsAsRoot()) {
    GTEST_SKIP() << "becoming another user needs root";
  }
  const struct group* disk = ::getgrnam("disk");
  if (disk == nullptr) {
    GTEST_SKIP() << "the host has no group disk";
  }
  const gid_t diskGroup = disk->gr_gid;
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 1 << 20);
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
  const std::string device = loop.getPath();
  NodeRestorer restorer(device);
  struct Row {
    const char* name;
    mode_t mode;
    gid_t group;
    std::vector<std::string> args;
    // The line after the error's, or none.
    std::string hint;
  };
  const Row rows[] = {
      {"a device its group may read", 0660, diskGroup, {device},
       "quarn-inspect: hint: " + device + " may be read by root and the group disk only: run quarn-inspect as " +
           "root (sudo), or join the group disk (usermod -aG disk USER, then log in again)\n"},
      {"a device only root may read, by its drive path", 0600, 0, {"--os", loop.getPhysicalDrivePath()},
       "quarn-inspect: hint: " + device + " may be read by root only: run quarn-inspect as root (sudo)\n"},
      // A file is no device: no advice.
      {"an image file only root may read", 0600, 0, {image}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(::chown(device.c_str(), 0, row.group), 0);
    ASSERT_EQ(::chmod(device.c_str(), row.mode), 0);
    ProcessResult result = runToolAsNobody(row.args);
    EXPECT_EQ(result.exitCode, 1);
    const std::string refusal = "quarn-inspect: Permission denied (func=CreateFileW, ";
    ASSERT_EQ(result.err.rfind(refusal, 0), 0u) << result.err;
    EXPECT_NE(result.err.find(", errno=13)\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), row.hint);
  }
}

}  // namespace
}  // namespace tool_test
