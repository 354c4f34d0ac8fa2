// The file system probe against volumes made at test time by the formatting tools, each placed 1 MiB into a disk
// image and compared with what blkid finds at the same offset: type, label and UUID.
#include <quarn/filesystem_probe.h>

#include "filesystems/header_test_support.h"
#include "support/tool_image.h"

#include <tavo/disk_stream.h>
#include <tavo/string.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace quarn_test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kVolumeOffset = kMiB;

struct ToolVolume {
  const char* name;
  const char* tool;
  // The command that formats the file VOLUME (the text is replaced by its quoted path), run in a directory that
  // holds a folder "content" with one file.
  const char* command;
  // 0: as large as the command makes it.
  std::uint64_t volumeBytes;
  const char* fileSystem;
  // blkid's TYPE, and its VERSION where that tells the variants apart.
  const char* blkidType;
  const char* blkidVersion;
};

std::string withVolume(std::string command, const std::string& path) {
  const std::string placeholder = "VOLUME";
  command.replace(command.find(placeholder), placeholder.size(), "'" + path + "'");
  return command;
}

// What blkid finds at offset of the image under tag (TYPE, LABEL, UUID, VERSION), empty where it finds none. Asked
// one tag at a time, as blkid gives such a value unescaped.
std::string blkidValue(const std::string& image, std::uint64_t offset, const std::string& tag) {
  std::string value = runCommandResult("blkid -p -O " + std::to_string(offset) + " -s " + tag + " -o value '" +
                                       image + "'")
                          .output;
  return value.empty() ? value : value.substr(0, value.size() - 1);
}

struct Disk {
  std::string path;
  std::uint64_t volumeBytes;
};

// A disk image with 1 MiB of nothing, then the formatted volume.
Disk diskWithVolume(const TempDirectory& directory, const ToolVolume& row) {
  std::string volume = directory.getFilePath("volume.img");
  std::string disk = directory.getFilePath("disk.img");
  if (row.volumeBytes != 0) {
    makeSparseFile(volume, row.volumeBytes);
  }
  runCommand("cd '" + directory.getPath() + "' && mkdir content && echo text > content/readme.txt && " +
             withVolume(row.command, volume));
  std::uint64_t volumeBytes = std::filesystem::file_size(volume);
  makeSparseFile(disk, kVolumeOffset + volumeBytes);
  runCommand("dd if='" + volume + "' of='" + disk + "' bs=1M seek=1 conv=sparse,notrunc status=none");
  return Disk{disk, volumeBytes};
}

class ToolMadeVolume : public testing::TestWithParam<ToolVolume> {};

TEST_P(ToolMadeVolume, AgreesWithBlkid) {
  const ToolVolume& row = GetParam();
  QUARN_REQUIRE_TOOL(row.tool);
  QUARN_REQUIRE_TOOL("blkid");
  TempDirectory directory;
  Disk disk = diskWithVolume(directory, row);
  ASSERT_EQ(blkidValue(disk.path, kVolumeOffset, "TYPE"), row.blkidType);
  if (*row.blkidVersion != '\0') {
    EXPECT_EQ(blkidValue(disk.path, kVolumeOffset, "VERSION"), row.blkidVersion);
  }

  tavo::CDiskStream stream(tavo::String(disk.path.c_str()), tavo::IIOStream::ACCESS_READ, false);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, kVolumeOffset, disk.volumeBytes, 512);
  EXPECT_EQ(probe.getFileSystemName().toUTF8(), row.fileSystem);
  EXPECT_EQ(probe.getLabel().toUTF8(), blkidValue(disk.path, kVolumeOffset, "LABEL"));
  EXPECT_EQ(probe.getUUID().toUTF8(), blkidValue(disk.path, kVolumeOffset, "UUID"));
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ToolMadeVolume,
    testing::Values(
        ToolVolume{"fat12", "mkfs.vfat", "mkfs.vfat -F 12 -n SMALL VOLUME", 4 * kMiB, "FAT12", "vfat", "FAT12"},
        ToolVolume{"fat16", "mkfs.vfat", "mkfs.vfat -F 16 -n MIDDLE -i 1234abcd VOLUME", 64 * kMiB, "FAT16", "vfat",
                   "FAT16"},
        ToolVolume{"fat32", "mkfs.vfat", "mkfs.vfat -F 32 -n 'BOOT DISK' VOLUME", 300 * kMiB, "FAT32", "vfat",
                   "FAT32"},
        ToolVolume{"fat32_unlabelled", "mkfs.vfat", "mkfs.vfat -F 32 VOLUME", 300 * kMiB, "FAT32", "vfat", "FAT32"},
        ToolVolume{"exfat", "mkfs.exfat", "mkfs.exfat -L 'Données' VOLUME", 64 * kMiB, "exFAT", "exfat", ""},
        ToolVolume{"exfat_clusters_of_1m", "mkfs.exfat", "mkfs.exfat -c 1M -L Big VOLUME", 256 * kMiB, "exFAT",
                   "exfat", ""},
        ToolVolume{"ntfs", "mkntfs", "mkntfs -F -Q -q -L 'Windows Data' VOLUME", 64 * kMiB, "NTFS", "ntfs", ""},
        ToolVolume{"ntfs_clusters_of_64k", "mkntfs", "mkntfs -F -Q -q -c 65536 -L Large VOLUME", 64 * kMiB, "NTFS",
                   "ntfs", ""},
        ToolVolume{"ext2", "mkfs.ext2", "mkfs.ext2 -q -L old-root VOLUME", 16 * kMiB, "ext2", "ext2", "1.0"},
        ToolVolume{"ext3", "mkfs.ext3", "mkfs.ext3 -q -L journaled VOLUME", 16 * kMiB, "ext3", "ext3", "1.0"},
        ToolVolume{"ext4", "mkfs.ext4", "mkfs.ext4 -q -L root VOLUME", 32 * kMiB, "ext4", "ext4", "1.0"},
        ToolVolume{"ext4_blocks_of_1k", "mkfs.ext4", "mkfs.ext4 -q -b 1024 -L small-blocks VOLUME", 16 * kMiB,
                   "ext4", "ext4", "1.0"},
        ToolVolume{"xfs", "mkfs.xfs", "mkfs.xfs -q -L xfs-data VOLUME", 300 * kMiB, "XFS", "xfs", ""},
        ToolVolume{"btrfs", "mkfs.btrfs", "mkfs.btrfs -q -L pool VOLUME", 128 * kMiB, "Btrfs", "btrfs", ""},
        ToolVolume{"swap", "mkswap", "mkswap -q -L swap0 VOLUME", 8 * kMiB, "swap", "swap", "1"},
        ToolVolume{"swap_pages_of_64k", "mkswap", "mkswap -q -p 65536 VOLUME", 8 * kMiB, "swap", "swap", "1"},
        ToolVolume{"luks1", "cryptsetup", "printf pw | cryptsetup luksFormat --type luks1 --batch-mode --pbkdf-force-iterations 1000 VOLUME -", 16 * kMiB, "LUKS1",
                   "crypto_LUKS", "1"},
        ToolVolume{"luks2", "cryptsetup", "printf pw | cryptsetup luksFormat --type luks2 --label vault --batch-mode --pbkdf pbkdf2 "
                   "--pbkdf-force-iterations 1000 VOLUME -", 32 * kMiB,
                   "LUKS2", "crypto_LUKS", "2"},
        ToolVolume{"iso9660", "genisoimage", "genisoimage -quiet -V INSTALL_DISC -o VOLUME content", 0,
                   "ISO9660", "iso9660", ""}),
    RowName());

}  // namespace
}  // namespace quarn_test
