// quarn-inspect on one image whose three partitions hold exFAT, NTFS and ext4, each mounted as Linux users mount
// them (exfat-fuse, ntfs-3g, the kernel) from a loop device over its bytes: --os, --drives and --boot-sector,
// checked against blkid, statvfs and the volumes' own boot sectors.
#include "field_listings.h"
#include "json_documentation.h"
#include "test_images.h"
#include "tool_process.h"

#include "json_text.h"

#include "support/loop_device.h"
#include "support/host_files.h"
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
  static std::string drivePath() { return disk->getDrive().getPhysicalDrivePath(); }
  static const std::vector<MountedPartition>& mounted() { return disk->getPartitions(); }
  // The drive's entry in a --drives document, its volume extents in block order; null when it is not listed.
  static const OrderedJson* listedDrive(const OrderedJson& doc) {
    for (const OrderedJson& listed : doc["drives"]) {
      if (listed["path"] == drivePath()) {
        return &listed;
      }
    }
    return nullptr;
  }
  // What a warning about this disk or its volumes would name, and what a refused open says.
  static std::vector<std::string> ownNames() {
    std::vector<std::string> names{"Permission denied", drivePath(), disk->getDrive().getPath() + ")"};
    for (const MountedPartition& partition : mounted()) {
      names.push_back(partition.mountPoint());
      names.push_back(partition.window->getPath() + ")");
    }
    return names;
  }
  static std::vector<OrderedJson> volumesByStart(const OrderedJson& drive) {
    std::vector<OrderedJson> volumes(drive["volumes"].begin(), drive["volumes"].end());
    std::sort(volumes.begin(), volumes.end(),
              [](const OrderedJson& a, const OrderedJson& b) { return a["start"] < b["start"]; });
    return volumes;
  }
};

// Whether a table row holds the cell first and, after the padding of its column, the cell second.
bool cellsFollow(const std::string& row, const std::string& first, const std::string& second) {
  std::size_t firstAt = row.find("  " + first + " ");
  if (firstAt == std::string::npos) {
    return false;
  }
  std::size_t secondAt = row.find_first_not_of(' ', firstAt + 2 + first.size());
  return secondAt != std::string::npos && row.compare(secondAt, second.size(), second) == 0;
}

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
    EXPECT_EQ(partitions[i]["os_display_name"], expected.mountPoint());
    EXPECT_EQ(partitions[i]["device"], expected.window->getPath());
  }
  EXPECT_EQ(doc["drive"], drivePath());
  EXPECT_EQ(doc["device"], disk->getDrive().getPath());

  // The table form shows the same, a partition's volume at the end of its row, its device last.
  ProcessResult text = runTool({"--os", disk->getDrive().getPath()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Drive:     " + drivePath() + "\nDevice:    " + disk->getDrive().getPath() + "\n"),
            std::string::npos)
      << text.out;
  for (const MountedPartition& expected : mounted()) {
    std::size_t rowEnd = text.out.find(" " + expected.window->getPath() + "\n");
    ASSERT_NE(rowEnd, std::string::npos) << text.out;
    std::size_t rowStart = text.out.rfind('\n', rowEnd) + 1;
    std::string row = text.out.substr(rowStart, text.out.find('\n', rowEnd) - rowStart);
    EXPECT_TRUE(cellsFollow(row, expected.mountPoint(), expected.window->getPath())) << row;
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
  EXPECT_EQ(doc["schema_version"], quarn::documents::kSchemaVersion);
  EXPECT_EQ(doc.size(), 2u) << "only \"drives\" and \"schema_version\"";
  const OrderedJson* drive = listedDrive(doc);
  ASSERT_NE(drive, nullptr) << drivePath() << " is missing from " << doc.dump(1);
  EXPECT_EQ((*drive)["device"], disk->getDrive().getPath());
  std::uint64_t driveBlocks = std::stoull(runChecked({"blockdev", "--getsz", disk->getDrive().getPath()}));
  EXPECT_EQ((*drive)["geometry"], (OrderedJson{{"length", driveBlocks}, {"block_size", kBlockSize}}));
  std::vector<OrderedJson> volumes = volumesByStart(*drive);
  ASSERT_EQ(volumes.size(), mounted().size()) << drive->dump(1);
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
    EXPECT_EQ(volume["device"], expected.window->getPath());
    EXPECT_EQ(volume["file_system"], expected.systemName);
    EXPECT_EQ(volume["label"], expected.probed.at("LABEL"));
    EXPECT_EQ(volume["serial_number"], expected.serial());
    EXPECT_EQ(volume["mount_points"], OrderedJson::array({expected.mountPoint()}));
  }

  // The table form: the drive with its device and geometry, then one row per volume extent, its mount point and
  // device before its identifier.
  ProcessResult text = runTool({"--drives"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::string headingLine = "Drive " + drivePath() + " (" + disk->getDrive().getPath() +
                            "): " + std::to_string(driveBlocks) + " blocks of 512 bytes (";
  std::size_t heading = text.out.find(headingLine);
  ASSERT_NE(heading, std::string::npos) << text.out;
  for (const OrderedJson& extent : volumes) {
    std::string mountPoint = extent["volume"]["mount_points"][0];
    std::string device = extent["volume"]["device"];
    EXPECT_TRUE(cellsFollow(rowOfVolume(text.out.substr(heading), extent), mountPoint, device)) << text.out;
  }
}

// Where a volume lies needs no access to its device, as lsblk shows: a user who may not open the loop devices
// gets the same drives, places and names without a warning; only what the superblock alone tells stays blank.
TEST_F(MountedVolumes, AUserWhoMayNotOpenTheDevicesListsTheSamePlaces) {
  if (!quarn_test::runsAsRoot()) {
    GTEST_SKIP() << "running the tool as another user needs root";
  }
  OrderedJson rootDoc = runToolJsonAllowingWarnings({"--drives", "--json"});
  const OrderedJson* asRoot = listedDrive(rootDoc);
  ASSERT_NE(asRoot, nullptr);
  ProcessResult run = runToolAsNobody({"--drives", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesNaming(run.err, ownNames()), "");
  OrderedJson doc = OrderedJson::parse(run.out);
  const OrderedJson* drive = listedDrive(doc);
  ASSERT_NE(drive, nullptr) << doc.dump(1);
  EXPECT_EQ((*drive)["device"], (*asRoot)["device"]);
  EXPECT_EQ((*drive)["geometry"], (*asRoot)["geometry"]);
  std::vector<OrderedJson> volumes = volumesByStart(*drive);
  std::vector<OrderedJson> rootVolumes = volumesByStart(*asRoot);
  ASSERT_EQ(volumes.size(), rootVolumes.size()) << drive->dump(1);
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    for (const char* superblockFact : {"label", "serial_number"}) {
      EXPECT_EQ(volumes[i]["volume"][superblockFact], "") << volumes[i].dump();
      rootVolumes[i]["volume"][superblockFact] = "";
    }
    // The kernel's mount names its file system in the mount table; a FUSE mount keeps even that from another
    // user.
    auto partition = std::find_if(mounted().begin(), mounted().end(), [&](const MountedPartition& candidate) {
      return candidate.start == volumes[i]["start"];
    });
    ASSERT_NE(partition, mounted().end()) << volumes[i].dump();
    if (partition->fileSystem != quarn_test::MountedFileSystem::Ext4) {
      EXPECT_EQ(volumes[i]["volume"]["file_system"], "") << volumes[i].dump();
      rootVolumes[i]["volume"]["file_system"] = "";
    }
    EXPECT_EQ(volumes[i], rootVolumes[i]);
  }

  ProcessResult text = runToolAsNobody({"--drives"});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_EQ(linesNaming(text.err, ownNames()), "");
  EXPECT_NE(text.out.find("Drive " + drivePath() + " (" + disk->getDrive().getPath() + "): "), std::string::npos)
      << text.out;
}

// A volume that cannot be placed after all (here its drive's node in /dev is not that drive, in a mount namespace
// of the test's own) is one line with its mount point, its device and the reason; the JSON stays whole.
TEST_F(MountedVolumes, AVolumeThatCannotBePlacedIsOneLineNamingItsMountPointAndDevice) {
  std::string script = "mount --bind /dev/null '" + disk->getDrive().getPath() + "' && exec '" QUARN_INSPECT_PATH
                       "' --drives --json";
  ProcessResult run = runProcess({"unshare", "--mount", "sh", "-c", script});
  if (run.exitCode != 0 && run.out.empty()) {
    GTEST_SKIP() << "a mount namespace cannot be made here: " << run.err;
  }
  ASSERT_EQ(run.exitCode, 0) << run.err;
  OrderedJson doc = OrderedJson::parse(run.out);
  EXPECT_EQ(listedDrive(doc), nullptr) << doc.dump(1);
  for (const MountedPartition& partition : mounted()) {
    std::string line = "quarn-inspect: warning: the volume at " + partition.mountPoint() + " (" +
                       partition.window->getPath() + ") is not listed: Operation not supported\n";
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
  }
  EXPECT_EQ(run.err.find("CVolumeDiskExtents"), std::string::npos) << run.err;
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
  // The volume gives the boot sector's numbers, and its file system also under the disk document's name.
  OrderedJson fromVolume = bootSectorValues(exFAT.volume->getMountPoint());
  for (const char* key : {"file_system", "sector_size", "cluster_size", "total_clusters", "first_cluster_offset",
                          "first_cluster_number"}) {
    EXPECT_EQ(fromVolume[key], fromBytes[key]) << key;
  }
  EXPECT_EQ(fromVolume["volume_file_system"], "exFAT");
  EXPECT_EQ(undocumentedKeys(fromVolume), std::vector<std::string>());

  // NTFS answers from the volume's cluster size and total space, without reading its boot sector.
  const MountedPartition& ntfs = mounted()[1];
  FileSystemSpace space = statvfsSpace(ntfs.volume->getMountPoint());
  EXPECT_EQ(bootSectorValues(ntfs.volume->getMountPoint()), (OrderedJson{{"file_system", "NTFS"},
                                                              {"sector_size", kBlockSize},
                                                              {"cluster_size", space.blockBytes},
                                                              {"total_clusters", space.totalBytes / space.blockBytes},
                                                              {"first_cluster_offset", 0},
                                                              {"first_cluster_number", 0},
                                                              {"volume_file_system", "NTFS"},
                                                              {"schema_version", quarn::documents::kSchemaVersion}}));

  // The volume identifier that --drives lists names the same volume as its mount point.
  std::string ntfsID;
  OrderedJson drives = runToolJsonAllowingWarnings({"--drives", "--json"});
  for (const OrderedJson& drive : drives["drives"]) {
    for (const OrderedJson& extent : drive["volumes"]) {
      if (extent["volume"]["mount_points"] == OrderedJson::array({ntfs.mountPoint()})) {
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
  std::string escaped = std::filesystem::path(volume.getMountPoint()).parent_path().string() + "/two\\nlines";
  std::size_t row = result.out.find("  " + escaped + "  " + loop.getPath() + "  \\\\?\\Volume{");
  EXPECT_NE(row, std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("two\nlines"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tool_test
