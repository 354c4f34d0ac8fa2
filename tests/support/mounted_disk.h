// MountedDisk: one image with an exFAT, an NTFS and an ext4 partition, a loop device over the whole image (the
// drive) and each partition mounted from a loop device over its bytes, with what blkid says of each.
#pragma once

#include "support/loop_device.h"
#include "support/mounted_volume.h"
#include "support/tool_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn_test {

struct MountedPartition {
  MountedFileSystem fileSystem;
  std::string label;
  // The file system's name as the system reports it ("exFAT", "NTFS", "ext4").
  std::string systemName;
  // In 512-byte blocks of the drive.
  std::uint64_t start;
  std::uint64_t length;
  std::unique_ptr<LoopDevice> window;
  std::unique_ptr<MountedVolume> volume;
  // blkid's values (TYPE, LABEL, UUID, ...) of the partition's device.
  std::map<std::string, std::string> probed;

  // The mount point as the system lists it, in the host's form: the directory, "/mnt/x".
  std::string mountPoint() const;
  // The root path the volume calls take: the mount point with its trailing separator.
  std::string rootPath() const;
  // The 32-bit serial number as the system shows it ("XXXX-XXXX"), from blkid's UUID; empty for ext4.
  std::string serial() const;
};

class MountedDisk {
 public:
  static constexpr std::uint64_t kBlockSize = 512;

  // Makes and mounts everything; when something cannot be done here, getSkipReason says why.
  MountedDisk();
  ~MountedDisk();
  MountedDisk(const MountedDisk&) = delete;
  MountedDisk& operator=(const MountedDisk&) = delete;

  const std::string& getSkipReason() const { return skipReason; }
  const LoopDevice& getDrive() const { return *drive; }
  const std::vector<MountedPartition>& getPartitions() const { return partitions; }

 private:
  void addPartition(const std::string& image, MountedPartition partition);

  TempDirectory scratch;
  std::unique_ptr<LoopDevice> drive;
  std::vector<MountedPartition> partitions;
  std::string skipReason;
};

// A test suite that shares one MountedDisk, made before its first test and unmade after its last; each test skips
// with the reason when the disk cannot be made here.
class MountedDiskTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { disk = new MountedDisk(); }
  static void TearDownTestSuite() {
    delete disk;
    disk = nullptr;
  }
  void SetUp() override {
    if (!disk->getSkipReason().empty()) {
      GTEST_SKIP() << disk->getSkipReason();
    }
  }

  inline static MountedDisk* disk = nullptr;
};

}  // namespace quarn_test
