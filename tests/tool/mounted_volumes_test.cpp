// quarn-inspect on one image whose three partitions hold exFAT, NTFS and ext4, each mounted as Linux users mount
// them (exfat-fuse, ntfs-3g, the kernel) from a loop device over its bytes: --os, --drives and --boot-sector,
// checked against blkid, statvfs and the volumes' own boot sectors.
#include "field_listings.h"
#include "test_images.h"
#include "tool_process.h"

#include "support/loop_device.h"
#include "support/mounted_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tool_test {
namespace {

using OrderedJson = nlohmann::ordered_json;
using quarn_test::MountedFileSystem;

constexpr std::uint64_t kBlockSize = 512;
constexpr std::uint64_t kImageBytes = 160ull * 1024 * 1024;

const char kLayoutScript[] =
    "label: dos\n"
    "start=2048, size=48MiB, type=7\n"
    "size=48MiB, type=7\n"
    "size=48MiB, type=83\n";

struct VolumeRow {
  MountedFileSystem fileSystem;
  const char* label;
  // The file system's name as the system reports it.
  const char* systemName;
};

const VolumeRow kVolumeRows[] = {
    {MountedFileSystem::ExFAT, "QEXFAT", "exFAT"},
    {MountedFileSystem::NTFS, "Quarn NTFS", "NTFS"},
    {MountedFileSystem::Ext4, "quarn-ext4", "ext4"},
};

// The 32-bit volume serial number as the system shows it ("XXXX-XXXX"), from blkid's UUID: exFAT's is that serial
// already, NTFS's is the 64-bit serial, whose low half the system reports. ext4 has no such serial.
std::string serialFromBlkid(const std::string& type, const std::string& uuid) {
  if (type != "exfat" && type != "ntfs") {
    return std::string();
  }
  std::string hex;
  for (char digit : uuid) {
    if (std::isxdigit(static_cast<unsigned char>(digit))) {
      hex += static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    }
  }
  std::string serial = hex.substr(hex.size() - 8);
  return serial.substr(0, 4) + "-" + serial.substr(4);
}

struct MountedPartition {
  VolumeRow row;
  OrderedJson listed;
  std::unique_ptr<quarn_test::LoopDevice> window;
  std::unique_ptr<quarn_test::MountedVolume> volume;
  std::map<std::string, std::string> probed;

  std::string mountPoint() const { return volume->getMountPoint(); }
  // What the system lists as the volume's mount point: the directory with its trailing separator.
  std::string rootPath() const { return volume->getMountPoint() + "/"; }
  std::string serial() const { return serialFromBlkid(probed.at("TYPE"), probed.at("UUID")); }
};

// The image, the loop device over all of it (the drive), and one mounted volume per partition; torn down in
// the opposite order.
struct MountedDisk {
  ScratchDir scratch;
  std::unique_ptr<quarn_test::LoopDevice> drive;
  std::vector<MountedPartition> partitions;
  std::string skipReason;

  MountedDisk() {
    std::string image = scratch.file("volumes.img");
    makeZeroFile(image, kImageBytes);
    writeLayout(image, kLayoutScript, {});
    OrderedJson listed = sfdiskTable(image)["partitions"];
    drive = std::make_unique<quarn_test::LoopDevice>(image);
    if (!drive->isAttached()) {
      skipReason = drive->getSkipReason();
      return;
    }
    for (std::size_t i = 0; i < std::size(kVolumeRows) && skipReason.empty(); ++i) {
      addPartition(image, kVolumeRows[i], listed.at(i));
    }
  }

  ~MountedDisk() {
    while (!partitions.empty()) {
      partitions.pop_back();
    }
  }

  void addPartition(const std::string& image, const VolumeRow& row, const OrderedJson& listed) {
    quarn_test::LoopWindow window{listed["start"].get<std::uint64_t>() * kBlockSize,
                                  listed["size"].get<std::uint64_t>() * kBlockSize};
    MountedPartition partition{row, listed, std::make_unique<quarn_test::LoopDevice>(image, window), nullptr, {}};
    if (!partition.window->isAttached()) {
      skipReason = partition.window->getSkipReason();
      return;
    }
    partition.volume =
        std::make_unique<quarn_test::MountedVolume>(partition.window->getPath(), row.fileSystem, row.label);
    if (!partition.volume->isMounted()) {
      skipReason = partition.volume->getSkipReason();
      return;
    }
    partition.probed = blkidProbe(partition.window->getPath());
    partitions.push_back(std::move(partition));
  }

  std::string drivePath() const {
    std::string path = drive->getPhysicalDrivePath();
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path;
  }
};

class MountedVolumes : public testing::Test {
 protected:
  static void SetUpTestSuite() { disk = new MountedDisk(); }
  static void TearDownTestSuite() {
    delete disk;
    disk = nullptr;
  }
  void SetUp() override {
    if (!disk->skipReason.empty()) {
      GTEST_SKIP() << disk->skipReason;
    }
  }
  static MountedDisk* disk;
};

MountedDisk* MountedVolumes::disk = nullptr;

std::vector<OrderedJson> partitionsOf(const OrderedJson& table) {
  std::vector<OrderedJson> partitions;
  for (const OrderedJson& extent : table["extents"]) {
    if (extent["kind"] == "partition") {
      partitions.push_back(extent);
    }
  }
  return partitions;
}

TEST_F(MountedVolumes, OsShowsTheVolumeOnEachPartition) {
  OrderedJson doc = runToolJsonAllowingWarnings({"--os", "--json", disk->drive->getPath()});
  std::vector<OrderedJson> partitions = partitionsOf(doc["mbr"]);
  ASSERT_EQ(partitions.size(), disk->partitions.size()) << doc.dump(1);
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    const MountedPartition& expected = disk->partitions[i];
    SCOPED_TRACE(expected.row.systemName);
    EXPECT_EQ(partitions[i]["start"], expected.listed["start"]);
    EXPECT_EQ(partitions[i]["length"], expected.listed["size"]);
    EXPECT_EQ(partitions[i]["volume_file_system"], expected.row.systemName);
    EXPECT_EQ(partitions[i]["volume_label"], expected.probed.at("LABEL"));
    EXPECT_EQ(partitions[i]["volume_label"], expected.row.label);
    EXPECT_EQ(partitions[i]["volume_serial_number"], expected.serial());
    EXPECT_EQ(partitions[i]["os_display_name"], expected.rootPath());
  }

  // The table form shows the same, a partition's volume at the end of its row.
  ProcessResult text = runTool({"--os", disk->drive->getPath()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Drive:     " + disk->drive->getPhysicalDrivePath() + "\n"), std::string::npos);
  for (const MountedPartition& expected : disk->partitions) {
    std::size_t rowEnd = text.out.find("  " + expected.rootPath() + "\n");
    ASSERT_NE(rowEnd, std::string::npos) << text.out;
    std::string row = text.out.substr(text.out.rfind('\n', rowEnd) + 1, rowEnd - text.out.rfind('\n', rowEnd));
    EXPECT_NE(row.find(std::string("  ") + expected.row.systemName + "  "), std::string::npos) << row;
    EXPECT_NE(row.find(std::string("  ") + expected.row.label + "  "), std::string::npos) << row;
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
    drive = listed["path"] == disk->drivePath() ? &listed : drive;
  }
  ASSERT_NE(drive, nullptr) << disk->drivePath() << " is missing from " << doc.dump(1);
  EXPECT_EQ((*drive)["geometry"], (OrderedJson{{"length", kImageBytes / kBlockSize}, {"block_size", kBlockSize}}));
  std::vector<OrderedJson> volumes((*drive)["volumes"].begin(), (*drive)["volumes"].end());
  ASSERT_EQ(volumes.size(), disk->partitions.size()) << drive->dump(1);
  std::sort(volumes.begin(), volumes.end(),
            [](const OrderedJson& a, const OrderedJson& b) { return a["start"] < b["start"]; });
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const MountedPartition& expected = disk->partitions[i];
    SCOPED_TRACE(expected.row.systemName);
    EXPECT_EQ(volumes[i]["start"], expected.listed["start"]);
    EXPECT_EQ(volumes[i]["length"], expected.listed["size"]);
    EXPECT_EQ(volumes[i]["block_size"], kBlockSize);
    const OrderedJson& volume = volumes[i]["volume"];
    std::string id = volume["id"];
    EXPECT_EQ(id.rfind("\\\\?\\Volume{", 0), 0u) << id;
    EXPECT_EQ(volume["device_path"], id.substr(0, id.size() - 1));
    EXPECT_EQ(volume["file_system"], expected.row.systemName);
    EXPECT_EQ(volume["label"], expected.probed.at("LABEL"));
    EXPECT_EQ(volume["serial_number"], expected.serial());
    EXPECT_EQ(volume["mount_points"], OrderedJson::array({expected.rootPath()}));
  }

  // The table form: the drive with its geometry, then one row per volume extent, its mount point before its
  // identifier.
  ProcessResult text = runTool({"--drives"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::size_t heading = text.out.find("Drive " + disk->drivePath() + ": 327680 blocks of 512 bytes (160.0 MiB)\n");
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
  const MountedPartition& exFAT = disk->partitions[0];
  OrderedJson fromBytes = bootSectorValues(exFAT.window->getPath());
  EXPECT_EQ(fromBytes["file_system"], "exFAT");
  EXPECT_EQ(bootSectorValues(exFAT.mountPoint()), fromBytes);

  // NTFS answers from the volume's cluster size and total space, without reading its boot sector.
  const MountedPartition& ntfs = disk->partitions[1];
  FileSystemSpace space = statvfsSpace(ntfs.mountPoint());
  EXPECT_EQ(bootSectorValues(ntfs.mountPoint()), (OrderedJson{{"file_system", "NTFS"},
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
  EXPECT_EQ(bootSectorValues(ntfsID), bootSectorValues(ntfs.mountPoint()));

  ProcessResult ext4 = runTool({"--boot-sector", disk->partitions[2].mountPoint()});
  EXPECT_EQ(ext4.exitCode, 1);
  EXPECT_EQ(ext4.err.rfind("quarn-inspect: Cannot load filesystem header. Unsupported filesystem: 'ext4'.", 0), 0u)
      << ext4.err;
}

}  // namespace
}  // namespace tool_test
