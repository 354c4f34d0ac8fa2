// CVolumeInfoReader on this host's mounted volumes: exFAT answers as its boot sector on the partition says, NTFS
// from the cluster size and total space the system reports, ext4 is refused.
#include "support/host_files.h"
#include "support/mounted_disk.h"

#include <quarn/filesystems.h>

#include <tavo/disk_stream.h>
#include <tavo/errors.h>
#include <tavo/volumes.h>

#include <gtest/gtest.h>


#include <cstdint>
#include <string>

namespace {

using quarn::CVolumeInfoReader;

// Asks a volume info reader about three mounted partitions and checks each answer against a second
// source. This helper turns a partition's root path into the volume pointer that a reader is built
// from. For exFAT the second source is a header loaded straight from the partition's bytes, and
// for NTFS the sizes the host reports for the mount point; ext4 has to end in an error.
tavo::CVolumePointer volumeAt(const quarn_test::MountedPartition& partition) {
  tavo::CWindowsPath root(partition.rootPath().c_str());
  return tavo::CVolumePointer(tavo::COnDemandVolumeInfo::fromRoot(root)->getID());
}

TEST(VolumeInfoReaderOnMountedVolumes, AnswersEachFileSystemItsOwnWay) {
  quarn_test::MountedDisk disk;
  if (!disk.getSkipReason().empty()) {
    GTEST_SKIP() << disk.getSkipReason();
  }
  // The partitions are told apart by index alone, so this order must match the order in which the
  // mounted disk lists them.
  const quarn_test::MountedPartition& exFAT = disk.getPartitions()[0];
  const quarn_test::MountedPartition& ntfs = disk.getPartitions()[1];
  const quarn_test::MountedPartition& ext4 = disk.getPartitions()[2];

  quarn::CExFATHeader onPartition;
  tavo::CDiskStream partitionBytes(exFAT.window->getPath().c_str(), tavo::IIOStream::ACCESS_READ, false);
  onPartition.load(partitionBytes);
  CVolumeInfoReader exFATReader(volumeAt(exFAT));
  EXPECT_EQ(exFATReader.getClusterSizeBytes(), onPartition.getClusterSizeBytes());
  EXPECT_EQ(exFATReader.getSectorSizeBytes(), onPartition.getSectorSizeBytes());
  EXPECT_EQ(exFATReader.getTotalClusterCount(), onPartition.getTotalClusterCount());
  EXPECT_EQ(exFATReader.getFirstClusterOffsetBytes(), onPartition.getFirstClusterOffsetBytes());
  EXPECT_EQ(exFATReader.getFirstClusterNumber(), onPartition.getFirstClusterNumber());

  quarn_test::HostFileSystemSizes space = quarn_test::hostFileSystemSizes(ntfs.volume->getMountPoint());
  CVolumeInfoReader ntfsReader(volumeAt(ntfs));
  EXPECT_EQ(ntfsReader.getClusterSizeBytes(), static_cast<int>(space.fragmentBytes));
  EXPECT_EQ(ntfsReader.getSectorSizeBytes(), 512);
  // Integer division drops a partial cluster at the end: 40960 bytes and 100 more in clusters of
  // 4096 still count as 10.
  EXPECT_EQ(ntfsReader.getTotalClusterCount(), static_cast<std::int64_t>(space.totalBytes / space.fragmentBytes));
  EXPECT_EQ(ntfsReader.getFirstClusterOffsetBytes(), 0);
  EXPECT_EQ(ntfsReader.getFirstClusterNumber(), 0);

  CVolumeInfoReader ext4Reader(volumeAt(ext4));
  try {
    // The reader is built outside the try block, so the refusal is expected from the first
    // question and not from the constructor.
    ext4Reader.getClusterSizeBytes();
    ADD_FAILURE() << "no error";
  } catch (const tavo::CError& error) {
    EXPECT_EQ(error.getMessage(), "Cannot load filesystem header. Unsupported filesystem: 'ext4'.");
  }
}

}  // namespace
