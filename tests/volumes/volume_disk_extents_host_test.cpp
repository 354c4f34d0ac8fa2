// CVolumeDiskExtents over this host's mounted volumes: exFAT, NTFS and ext4 mounted from loop devices over one
// image's partitions lie on the loop device of the whole image.
#include "support/mounted_disk.h"

#include <quarn/volumes.h>

#include <tavo/errors.h>
#include <tavo/log.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(VolumeDiskExtentsOfMountedVolumes, AreTheThreePartitionsOfTheDrive) {
  quarn_test::MountedDisk disk;
  if (!disk.getSkipReason().empty()) {
    GTEST_SKIP() << disk.getSkipReason();
  }
  quarn::CVolumeDiskExtents map;
  // Other volumes of the host may fail to map; they are logged and skipped.
  tavo::LogSink previous = tavo::setLogSink([](const tavo::CError&, const tavo::String&, const tavo::String&) {});
  map.addFromMountedVolumes();
  tavo::setLogSink(previous);

  std::vector<tavo::P<quarn::CVolumeDiskExtent>> extents;
  auto walk = map.getDiskExtentEnumOnPhysicalDrive(disk.getDrive().getPhysicalDrivePath().c_str());
  while (walk->next()) {
    extents.push_back(walk->current());
  }
  ASSERT_EQ(extents.size(), disk.getPartitions().size());
  std::sort(extents.begin(), extents.end(), [](const auto& a, const auto& b) { return a->getStart() < b->getStart(); });
  for (std::size_t i = 0; i < extents.size(); ++i) {
    const quarn_test::MountedPartition& expected = disk.getPartitions()[i];
    SCOPED_TRACE(expected.systemName);
    EXPECT_EQ(extents[i]->getStart(), expected.start);
    EXPECT_EQ(extents[i]->getLength(), expected.length);
    EXPECT_EQ(extents[i]->getBlockSize(), quarn_test::MountedDisk::kBlockSize);
    tavo::P<tavo::COnDemandVolumeInfo> info = tavo::COnDemandVolumeInfo::fromPointer(extents[i]->getVolumePointer());
    EXPECT_EQ(info->getLabel().toUTF8(), expected.label);
  }
}

}  // namespace
