// quarn-inspect on one image whose three partitions hold exFAT, NTFS and ext4, each mounted as Linux users mount
// them (exfat-fuse, ntfs-3g, the kernel) from a loop device over its bytes: --os, --drives and --boot-sector,
// checked against blkid, statvfs and the volumes' own boot sectors.
#include "field_listings.h"
#include "test_images.h"
#include "tool_process.h"

#include "support/loop_device.h"
#include "support/mounted_disk.h"
#include "support/mounted_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;
using quarn_test::MountedDisk;
using quarn_test::MountedPartition;

constexpr std::uint64_t kBlockSize = MountedDisk::kBlockSize;

class MountedVolumes : public quarn_test::MountedDiskTest {
 protected:
  static std::string drivePath() {
    std::string path = disk->getDrive().getPhysicalDrivePath();
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path;
  }
  static const std::vector<MountedPartition>& mounted() { return disk->getPartitions(); }
};

TEST_F(MountedVolumes, OsShowsTheVolumeOnEachPartition) {
  OrderedJson doc = runToolJsonAllowingWarnings({"--os", "--json", disk->getDrive().getPath()});
  std::vector<OrderedJson> partitions = partitionsOf(doc["mbr"]);
  ASSERT_EQ(partitions.size(), mounted().size()) << doc.dump(1);
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    const MountedPartition& expected = mounted()[i];
    SCOPED_TRACE(expected.systemName);
    EXPECT_EQ(partitions[i]["start"], expected.start);
    EXPECT_EQ(partitions[i]["length"], expected.length);
    EXPECT_EQ(partitions[i]["volume_file_system"], expected.systemName);
    EXPECT_EQ(partitions[i]["volume_label"], expected.probed.at("LABEL"));
    EXPECT_EQ(partitions[i]["volume_serial_number"], expected.serial());
    EXPECT_EQ(partitions[i]["os_display_name"], expected.rootPath());
  }

  // The table form shows the same, a partition's volume at the end of its row.
  ProcessResult text = runTool({"--os", disk->getDrive().getPath()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Drive:     " + disk->getDrive().getPhysicalDrivePath() + "\n"), std::string::npos);
  for (const MountedPartition& expected : mounted()) {
    std::size_t rowEnd = text.out.find("  " + expected.rootPath() + "\n");
    ASSERT_NE(rowEnd, std::string::npos) << text.out;
    std::string row = text.out.substr(text.out.rfind('\n', rowEnd) + 1, rowEnd - text.out.rfind('\n', rowEnd));
    EXPECT_NE(row.find("  " + expected.systemName + "  "), std::string::npos) << row;
    EXPECT_NE(row.find("  " + expected.label + "  "), std::string::npos) << row;
    EXPECT_NE(row.find(expected.serial()), std::string::npos) << row;
  }
}

// The row of a --drives table that ends in the extent's volume identifier.
std::string rowOfVolume(const std::string& table, const OrderedJson& extent) {
  std::string id = extent["volume"]["id"];
  std::size_t idStart = table.find("  " + id + "\n");
  if (idStart == std::string::npos) {
    return std::string();
  }
  std::size_t rowStart = table.rfind('\n', idStart) + 1;
  return table.substr(rowStart, idStart - rowStart);
}

TEST_F(MountedVolumes, DrivesListsTheThreeVolumeExtentsOnTheOneDrive) {
  OrderedJson doc = runToolJsonAllowingWarnings({"--drives", "--json"});
  const OrderedJson* drive = nullptr;
  for (const OrderedJson& listed : doc["drives"]) {
    drive = listed["path"] == drivePath() ? &listed : drive;
  }
  ASSERT_NE(drive, nullptr) << drivePath() << " is missing from " << doc.dump(1);
  std::uint64_t driveBlocks = std::stoull(runChecked({"blockdev", "--getsz", disk->getDrive().getPath()}));
  EXPECT_EQ((*drive)["geometry"], (OrderedJson{{"length", driveBlocks}, {"block_size", kBlockSize}}));
  std::vector<OrderedJson> volumes((*drive)["volumes"].begin(), (*drive)["volumes"].end());
  ASSERT_EQ(volumes.size(), mounted().size()) << drive->dump(1);
  std::sort(volumes.begin(), volumes.end(),
            [](const OrderedJson& a, const OrderedJson& b) { return a["start"] < b["start"]; });
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const MountedPartition& expected = mounted()[i];
    SCOPED_TRACE(expected.systemName);
    EXPECT_EQ(volumes[i]["start"], expected.start);
    EXPECT_EQ(volumes[i]["length"], expected.length);
    EXPECT_EQ(volumes[i]["block_size"], kBlockSize);
    const OrderedJson& volume = volumes[i]["volume"];
    std::string id = volume["id"];
    EXPECT_EQ(id.rfind("\\\\?\\Volume{", 0), 0u) << id;
    EXPECT_EQ(volume["device_path"], id.substr(0, id.size() - 1));
    EXPECT_EQ(volume["file_system"], expected.systemName);
    EXPECT_EQ(volume["label"], expected.probed.at("LABEL"));
    EXPECT_EQ(volume["serial_number"], expected.serial());
    EXPECT_EQ(volume["mount_points"], OrderedJson::array({expected.rootPath()}));
  }

  // The table form: the drive with its geometry, then one row per volume extent, its mount point before its
  // identifier.
  ProcessResult text = runTool({"--drives"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::string headingLine = "Drive " + drivePath() + ": " + std::to_string(driveBlocks) + " blocks of 512 bytes (";
  std::size_t heading = text.out.find(headingLine);
  ASSERT_NE(heading, std::string::npos) << text.out;
  for (const OrderedJson& extent : volumes) {
    std::string mountPoint = extent["volume"]["mount_points"][0];
    EXPECT_NE(rowOfVolume(text.out.substr(heading), extent).find("  " + mountPoint), std::string::npos) << text.out;
  }
}

// The boot-sector document of a volume without its path.
OrderedJson bootSectorValues(const std::string& path) {
  OrderedJson doc = runToolJsonAllowingWarnings({"--json", "--boot-sector", path});
  doc.erase("path");
  return doc;
}

TEST_F(MountedVolumes, BootSectorOfAMountPointAnswersThroughTheVolume) {
  const MountedPartition& exFAT = mounted()[0];
  OrderedJson fromBytes = bootSectorValues(exFAT.window->getPath());
  EXPECT_EQ(fromBytes["file_system"], "exFAT");
  EXPECT_EQ(bootSectorValues(exFAT.volume->getMountPoint()), fromBytes);

  // NTFS answers from the volume's cluster size and total space, without reading its boot sector.
  const MountedPartition& ntfs = mounted()[1];
  FileSystemSpace space = statvfsSpace(ntfs.volume->getMountPoint());
  EXPECT_EQ(bootSectorValues(ntfs.volume->getMountPoint()), (OrderedJson{{"file_system", "NTFS"},
                                                              {"sector_size", kBlockSize},
                                                              {"cluster_size", space.blockBytes},
                                                              {"total_clusters", space.totalBytes / space.blockBytes},
                                                              {"first_cluster_offset", 0},
                                                              {"first_cluster_number", 0}}));

  // The volume identifier that --drives lists names the same volume as its mount point.
  std::string ntfsID;
  OrderedJson drives = runToolJsonAllowingWarnings({"--drives", "--json"});
  for (const OrderedJson& drive : drives["drives"]) {
    for (const OrderedJson& extent : drive["volumes"]) {
      if (extent["volume"]["mount_points"] == OrderedJson::array({ntfs.rootPath()})) {
        ntfsID = extent["volume"]["id"];
      }
    }
  }
  ASSERT_NE(ntfsID, "");
  EXPECT_EQ(bootSectorValues(ntfsID), bootSectorValues(ntfs.volume->getMountPoint()));

  ProcessResult ext4 = runTool({"--boot-sector", mounted()[2].volume->getMountPoint()});
  EXPECT_EQ(ext4.exitCode, 1);
  EXPECT_EQ(ext4.err.rfind("quarn-inspect: Cannot load filesystem header. Unsupported filesystem: 'ext4'.", 0), 0u)
      << ext4.err;
}

// A mount point is a path: a newline in it shows as the escape \n, as in every path the tool prints, and the row
// stays one line.
TEST(MountPointText, ANewlineInAMountPointShowsAsAnEscape) {
  ScratchDir scratch;
  std::string image = scratch.file("volume.img");
  makeZeroFile(image, 8ull << 20);
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  quarn_test::MountedVolume volume(loop.getPath(), quarn_test::MountedFileSystem::Ext4, "lines", "two\nlines");
  QUARN_REQUIRE_MOUNTED_VOLUME(volume);
  ProcessResult result = runTool({"--drives"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::string escaped = std::filesystem::path(volume.getMountPoint()).parent_path().string() + "/two\\nlines/";
  std::size_t row = result.out.find("  " + escaped + "  \\\\?\\Volume{");
  EXPECT_NE(row, std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("two\nlines"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tool_test
