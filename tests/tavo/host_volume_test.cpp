// The volume services on the host: file systems made by mkfs on loop devices and mounted as Linux users mount
// them, found and read through tavo as quarn finds and reads them.
#include <tavo/volume_stream.h>
#include <tavo/volumes.h>

#include "string_printer.h"
#include "support/loop_device.h"
#include "support/mounted_volume.h"
#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using quarn_test::MountedFileSystem;

// One row drives one run of the test: fileSystem and label go into the mount, and label and
// systemName must come back from the volume information. The name becomes part of the test's name,
// so it has to be unique and, as gtest demands, made of letters and digits.
struct HostVolumeCase {
  const char* name;
  MountedFileSystem fileSystem;
  const char* label;
  // The file system's name as the system reports it.
  const char* systemName;
};

class HostVolumeTest : public testing::TestWithParam<HostVolumeCase> {};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HostVolumeCase; without it a failure would show the row as raw bytes.
void PrintTo(const HostVolumeCase& row, std::ostream* out) { *out << row.name; }

bool listsVolume(const tavo::CVolumeID& id) {
  tavo::TArray<tavo::P<tavo::COnDemandVolumeInfo>> volumes;
  tavo::CDeviceManager::get()->getMountedVolumeInfos(volumes);
  for (std::size_t index = 0; index < volumes.getCount(); ++index) {
    if (volumes[index]->getID() == id) {
      return true;
    }
  }
  return false;
}

TEST_P(HostVolumeTest, FoundByItsMountPointDescribedAndReadFromItsFirstByte) {
  const HostVolumeCase& row = GetParam();
  // These locals are destroyed in reverse order: the mounted volume first, then the loop device
  // under it, then the directory with the image. Keep the order, or a lower layer would go while
  // an upper one still rests on it.
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("volume.img");
  quarn_test::makeSparseFile(image, 48ull * 1024 * 1024);
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  quarn_test::MountedVolume volume(loop.getPath(), row.fileSystem, row.label);
  QUARN_REQUIRE_MOUNTED_VOLUME(volume);

  // The root is passed with a trailing slash, while the list of mount points below is compared
  // with the path without it.
  tavo::String root = tavo::String(volume.getMountPoint().c_str()) + "/";
  tavo::P<tavo::COnDemandVolumeInfo> info = tavo::COnDemandVolumeInfo::fromRoot(tavo::CWindowsPath(root));
  ASSERT_FALSE(info->getID().isEmpty());
  EXPECT_TRUE(listsVolume(info->getID()));
  EXPECT_EQ(tavo::String(row.systemName), info->getFileSystemString());
  EXPECT_EQ(tavo::String(row.label), info->getLabel());
  EXPECT_EQ(512, info->getLogicalSectorBytes());
  EXPECT_GT(info->getTotalSpace(), 0);
  tavo::P<tavo::TArray<tavo::CWindowsPath>> mountPoints = info->getMountPoints();
  bool listed = false;
  for (std::size_t index = 0; index < mountPoints->getCount(); ++index) {
    // The volume may have other mount points as well, so one match anywhere in the list is enough.
    listed = listed || (*mountPoints)[index].getString() == tavo::String(volume.getMountPoint().c_str());
  }
  EXPECT_TRUE(listed) << root.toUTF8();

  tavo::CVolumeStream stream(tavo::CVolumePointer(info->getID()), tavo::IIOStream::ACCESS_READ, nullptr, -1, false);
  tavo::TBuffer<unsigned char> bytes(4096, -1);
  // The alignment is set before getData is first called. Both address and length are multiples of
  // 4096, and so of the 512-byte sector expected above.
  bytes.setAllocAlignBytes(4096);
  ASSERT_EQ(4096u, stream.read(bytes.getData(), 4096));
  // The expected bytes come from the loop device itself, not through tavo. ext4 keeps its
  // superblock at byte 1024, so 4096 bytes reach data of the file system where a single sector
  // would not.
  std::vector<unsigned char> expected = quarn_test::readFileStart(loop.getPath(), 4096);
  ASSERT_EQ(4096u, expected.size());
  EXPECT_EQ(0, std::memcmp(expected.data(), bytes.getData(), 4096));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, HostVolumeTest,
                         testing::Values(HostVolumeCase{"ext4", MountedFileSystem::Ext4, "quarn-ext4", "ext4"},
                                         HostVolumeCase{"exFAT", MountedFileSystem::ExFAT, "QEXFAT", "exFAT"}),
                         [](const testing::TestParamInfo<HostVolumeCase>& param) { return param.param.name; });

}  // namespace
