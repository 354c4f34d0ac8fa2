// The file system probe against volumes made at test time by the formatting tools, each placed 1 MiB into a disk
// image and compared with what blkid finds at the same offset: type, label and UUID.
#include <gtest/gtest.h>
#include <quarn/filesystem_probe.h>
#include <tavo/disk_stream.h>
#include <tavo/string.h>

#include <disk_layout/little_endian.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filesystems/header_test_support.h"
#include "support/failing_stream.h"
#include "support/loop_device.h"
#include "support/tool_image.h"

namespace quarn_test {
namespace {

// Compares CFileSystemProbe with blkid on volumes made by the real formatting tools.
// diskWithVolume formats a volume as a file of its own and copies it 1 MiB into a disk image; the
// probe and blkid are then given the same offset in that image. A second table formats volumes the
// same way, overwrites one field in the image and expects the probe to report an unknown format
// with no label and no UUID. The rows that both tables need are named constants.
constexpr std::uint64_t kMiB = 1024 * 1024;
// Must stay equal to the place where dd writes in diskWithVolume, which is one block of 1 MiB.
constexpr std::uint64_t kVolumeOffset = kMiB;

struct ToolVolume {
  const char* name;
  // The program the test requires, given apart from the command because the command may start with
  // another one, as the cryptsetup rows do with printf.
  const char* tool;
  // The command that formats the file VOLUME (the text is replaced by its quoted path), run in a directory that
  // holds a folder "content" with one file.
  const char* command;
  // 0: as large as the command makes it.
  std::uint64_t volumeBytes;
  // The name expected from the probe's getFileSystemName, which can differ from blkid's type:
  // FAT32 here is vfat there.
  const char* fileSystem;
  // blkid's TYPE, and its VERSION where that tells the variants apart.
  const char* blkidType;
  // Left empty, it skips the version check.
  const char* blkidVersion;
};

std::string withVolume(std::string command, const std::string& path) {
  const std::string placeholder = "VOLUME";
  // Replaces the first VOLUME, so no label or option before the path may contain that word. A
  // command without it makes replace throw std::out_of_range.
  command.replace(command.find(placeholder), placeholder.size(), "'" + path + "'");
  return command;
}

// What blkid finds at offset of the image under tag (TYPE, LABEL, UUID, VERSION), empty where it finds none. Asked
// one tag at a time, as blkid gives such a value unescaped.
std::string blkidValue(const std::string& image, std::uint64_t offset, const std::string& tag) {
  // blkid ends with an error status when it finds no such tag; taking the output alone turns that
  // case into an empty value.
  std::string value =
      runCommandResult("blkid -p -O " + std::to_string(offset) + " -s " + tag + " -o value '" + image + "'").output;
  // Drops the newline that ends blkid's output.
  return value.empty() ? value : value.substr(0, value.size() - 1);
}

// Here volumeBytes is the size of the formatted file, which for a row with size 0 is known only
// after the tool has run.
struct Disk {
  std::string path;
  std::uint64_t volumeBytes;
};

// A disk image with 1 MiB of nothing, then the formatted volume.
Disk diskWithVolume(const TempDirectory& directory, const ToolVolume& row) {
  std::string volume = directory.getFilePath("volume.img");
  std::string disk = directory.getFilePath("disk.img");
  // With size 0 the tool creates the file itself, as genisoimage does.
  if (row.volumeBytes != 0) {
    makeSparseFile(volume, row.volumeBytes);
  }
  // The command runs inside the directory so that the relative name content resolves. mkdir fails
  // if the folder exists, so a directory can serve one volume only.
  runCommand("cd '" + directory.getPath() + "' && mkdir content && echo text > content/readme.txt && " +
             withVolume(row.command, volume));
  std::uint64_t volumeBytes = std::filesystem::file_size(volume);
  // The image gets its full length before the copy because dd with conv=sparse skips blocks of
  // zeros instead of writing them; notrunc then keeps dd from cutting the file.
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
  EXPECT_EQ(probe.getSignatures().getCount(), 1u);
}

const ToolVolume kFAT12{"fat12", "mkfs.vfat", "mkfs.vfat -F 12 -n SMALL VOLUME", 4 * kMiB, "FAT12", "vfat", "FAT12"};
const ToolVolume kFAT32{"fat32", "mkfs.vfat", "mkfs.vfat -F 32 -n 'BOOT DISK' VOLUME", 300 * kMiB, "FAT32",
                        "vfat",  "FAT32"};
const ToolVolume kExFAT{"exfat", "mkfs.exfat", "mkfs.exfat -L 'Données' VOLUME", 64 * kMiB, "exFAT", "exfat", ""};
const ToolVolume kNTFS{"ntfs", "mkntfs", "mkntfs -F -Q -q -L 'Windows Data' VOLUME", 64 * kMiB, "NTFS", "ntfs", ""};
const ToolVolume kExt4{"ext4", "mkfs.ext4", "mkfs.ext4 -q -L root VOLUME", 32 * kMiB, "ext4", "ext4", "1.0"};
const ToolVolume kXFS{"xfs", "mkfs.xfs", "mkfs.xfs -q -L xfs-data VOLUME", 300 * kMiB, "XFS", "xfs", ""};
const ToolVolume kBtrfs{"btrfs", "mkfs.btrfs", "mkfs.btrfs -q -L pool VOLUME", 128 * kMiB, "Btrfs", "btrfs", ""};
const ToolVolume kSwap{"swap", "mkswap", "mkswap -q -L swap0 VOLUME", 8 * kMiB, "swap", "swap", "1"};
const ToolVolume kLUKS2{"luks2",
                        "cryptsetup",
                        "printf pw | cryptsetup luksFormat --type luks2 --label vault --batch-mode --pbkdf pbkdf2 "
                        "--pbkdf-force-iterations 1000 VOLUME -",
                        32 * kMiB,
                        "LUKS2",
                        "crypto_LUKS",
                        "2"};
const ToolVolume kLUKS1{"luks1", "cryptsetup",
                        "printf pw | cryptsetup luksFormat --type luks1 --batch-mode --pbkdf-force-iterations 1000 VOLUME -",
                        16 * kMiB, "LUKS1", "crypto_LUKS", "1"};
const ToolVolume kLUKS2Of64KiB{"luks2_metadata_of_64k",
                               "cryptsetup",
                               "printf pw | cryptsetup luksFormat --type luks2 --label big-header --batch-mode --pbkdf "
                               "pbkdf2 --pbkdf-force-iterations 1000 --luks2-metadata-size 64k VOLUME -",
                               32 * kMiB,
                               "LUKS2",
                               "crypto_LUKS",
                               "2"};
const ToolVolume kISO9660{
    "iso9660", "genisoimage", "genisoimage -quiet -V INSTALL_DISC -o VOLUME content", 0, "ISO9660", "iso9660", ""};

INSTANTIATE_TEST_SUITE_P(
    Volumes, ToolMadeVolume,
    testing::Values(
        kFAT12,
        ToolVolume{"fat16", "mkfs.vfat", "mkfs.vfat -F 16 -n MIDDLE -i 1234abcd VOLUME", 64 * kMiB, "FAT16", "vfat",
                   "FAT16"},
        kFAT32,
        ToolVolume{"fat32_unlabelled", "mkfs.vfat", "mkfs.vfat -F 32 VOLUME", 300 * kMiB, "FAT32", "vfat", "FAT32"},
        ToolVolume{"fat32_of_few_clusters", "mkfs.vfat", "mkfs.vfat -F 32 -n FEW VOLUME", 16 * kMiB, "FAT32", "vfat",
                   "FAT32"},
        kExFAT,
        ToolVolume{"exfat_clusters_of_1m", "mkfs.exfat", "mkfs.exfat -c 1M -L Big VOLUME", 256 * kMiB, "exFAT", "exfat",
                   ""},
        kNTFS,
        ToolVolume{"ntfs_clusters_of_64k", "mkntfs", "mkntfs -F -Q -q -c 65536 -L Large VOLUME", 64 * kMiB, "NTFS",
                   "ntfs", ""},
        ToolVolume{"ext2", "mkfs.ext2", "mkfs.ext2 -q -L old-root VOLUME", 16 * kMiB, "ext2", "ext2", "1.0"},
        ToolVolume{"ext3", "mkfs.ext3", "mkfs.ext3 -q -L journaled VOLUME", 16 * kMiB, "ext3", "ext3", "1.0"}, kExt4,
        ToolVolume{"ext4_blocks_of_1k", "mkfs.ext4", "mkfs.ext4 -q -b 1024 -L small-blocks VOLUME", 16 * kMiB, "ext4",
                   "ext4", "1.0"},
        kXFS, kBtrfs, kSwap,
        ToolVolume{"swap_pages_of_64k", "mkswap", "mkswap -q -p 65536 VOLUME", 8 * kMiB, "swap", "swap", "1"},
        kLUKS1, kLUKS2, kLUKS2Of64KiB, kISO9660),
    RowName());

// A volume with one field overwritten: its format no longer holds, and no other format is read into the rest.
struct DamagedVolume {
  const char* name;
  ToolVolume volume;
  // Where in the volume the bytes are written.
  std::uint64_t offset;
  // A string with its own length, so that zero bytes can be written too.
  std::string bytes;
};

class DamagedToolMadeVolume : public testing::TestWithParam<DamagedVolume> {};

TEST_P(DamagedToolMadeVolume, ReadsAsUnknown) {
  const DamagedVolume& row = GetParam();
  QUARN_REQUIRE_TOOL(row.volume.tool);
  TempDirectory directory;
  Disk disk = diskWithVolume(directory, row.volume);
  {
    // Opening for both reading and writing keeps the existing content, where writing alone would
    // empty the image. The enclosing block closes the file, and so flushes the bytes, before the
    // probe opens it.
    std::fstream file(disk.path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(kVolumeOffset + row.offset));
    file.write(row.bytes.data(), static_cast<std::streamsize>(row.bytes.size()));
  }
  tavo::CDiskStream stream(tavo::String(disk.path.c_str()), tavo::IIOStream::ACCESS_READ, false);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, kVolumeOffset, disk.volumeBytes, 512);
  EXPECT_EQ(probe.getFileSystem(), quarn::CFileSystemProbe::FILE_SYSTEM_UNKNOWN);
  // Nothing read while a format was being tried may remain in the result.
  EXPECT_EQ(probe.getLabel().toUTF8(), "");
  EXPECT_EQ(probe.getUUID().toUTF8(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, DamagedToolMadeVolume,
    testing::Values(DamagedVolume{"fat12_without_boot_signature", kFAT12, 510, std::string(2, '\0')},
                    DamagedVolume{"fat32_clusters_of_three_sectors", kFAT32, 13, "\x03"},
                    DamagedVolume{"exfat_renamed", kExFAT, 3, "EXFAX"}, DamagedVolume{"ntfs_renamed", kNTFS, 3, "NTFX"},
                    DamagedVolume{"ntfs_without_total_sectors", kNTFS, 40, std::string(8, '\0')},
                    DamagedVolume{"ext4_without_magic", kExt4, 1024 + 56, "\x53\xEE"},
                    DamagedVolume{"ext4_blocks_of_2_to_the_40", kExt4, 1024 + 24, "\x1E"},
                    DamagedVolume{"xfs_blocks_of_3000_bytes", kXFS, 4, std::string("\0\0\x0B\xB8", 4)},
                    DamagedVolume{"btrfs_superblock_claiming_another_place", kBtrfs, 65536 + 0x31, "\x01"},
                    DamagedVolume{"swap_version_2", kSwap, 1024, "\x02"},
                    DamagedVolume{"luks_version_3", kLUKS1, 7, "\x03"},
                    DamagedVolume{"iso9660_without_standard_id", kISO9660, 32768 + 1, "CD002"}),
    RowName());

// A LUKS2 volume whose primary header is damaged: blkid and cryptsetup take the secondary header, and so does the
// probe, with its label and UUID.
class LUKS2WithDamagedPrimary : public testing::TestWithParam<DamagedVolume> {};

TEST_P(LUKS2WithDamagedPrimary, IsNamedFromTheSecondaryHeader) {
  const DamagedVolume& row = GetParam();
  QUARN_REQUIRE_TOOL(row.volume.tool);
  QUARN_REQUIRE_TOOL("blkid");
  TempDirectory directory;
  Disk disk = diskWithVolume(directory, row.volume);
  {
    std::fstream file(disk.path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(kVolumeOffset + row.offset));
    file.write(row.bytes.data(), static_cast<std::streamsize>(row.bytes.size()));
  }
  ASSERT_EQ(blkidValue(disk.path, kVolumeOffset, "TYPE"), "crypto_LUKS");
  tavo::CDiskStream stream(tavo::String(disk.path.c_str()), tavo::IIOStream::ACCESS_READ, false);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, kVolumeOffset, disk.volumeBytes, 512);
  EXPECT_EQ(probe.getFileSystem(), quarn::CFileSystemProbe::FILE_SYSTEM_LUKS2);
  EXPECT_EQ(probe.getLabel().toUTF8(), blkidValue(disk.path, kVolumeOffset, "LABEL"));
  EXPECT_EQ(probe.getUUID().toUTF8(), blkidValue(disk.path, kVolumeOffset, "UUID"));
  EXPECT_FALSE(probe.getLabel().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, LUKS2WithDamagedPrimary,
    testing::Values(DamagedVolume{"primary_magic_wiped", kLUKS2, 0, std::string(6, '\0')},
                    DamagedVolume{"primary_header_of_3_kib", kLUKS2, 8, std::string("\0\0\0\0\0\0\x0C\0", 8)},
                    DamagedVolume{"secondary_at_64_kib", kLUKS2Of64KiB, 0, std::string(6, '\0')}),
    RowName());

// A FAT boot sector written over an ext4 volume, whose superblock at 1024 is still whole: blkid refuses to choose,
// and the probe names neither but gives both.
TEST(ToolMadeVolumes, FATBootSectorOverExt4IsBothSignatures) {
  QUARN_REQUIRE_TOOL("mkfs.ext4");
  QUARN_REQUIRE_TOOL("mkfs.vfat");
  QUARN_REQUIRE_TOOL("blkid");
  TempDirectory directory;
  std::string fat = directory.getFilePath("fat.img");
  std::string volume = directory.getFilePath("volume.img");
  makeSparseFile(fat, 64 * kMiB);
  makeSparseFile(volume, 64 * kMiB);
  runCommand("mkfs.vfat -F 16 -n NEWER '" + fat + "' && mkfs.ext4 -q -L older '" + volume + "'");
  runCommand("dd if='" + fat + "' of='" + volume + "' bs=512 count=1 conv=notrunc status=none");
  CommandResult blkid = runCommandResult("blkid -p '" + volume + "'");
  EXPECT_NE(blkid.errors.find("ambivalent"), std::string::npos) << blkid.errors;

  tavo::CDiskStream stream(tavo::String(volume.c_str()), tavo::IIOStream::ACCESS_READ, false);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, 0, 64 * kMiB, 512);
  EXPECT_EQ(probe.getFileSystem(), quarn::CFileSystemProbe::FILE_SYSTEM_UNKNOWN);
  tavo::TArray<quarn::CFileSystemProbe::FileSystem> signatures = probe.getSignatures();
  ASSERT_EQ(signatures.getCount(), 2u);
  EXPECT_EQ(signatures[0], quarn::CFileSystemProbe::FILE_SYSTEM_FAT16);
  EXPECT_EQ(signatures[1], quarn::CFileSystemProbe::FILE_SYSTEM_EXT4);
  EXPECT_EQ(probe.getLabel().toUTF8(), "");
  EXPECT_EQ(probe.getUUID().toUTF8(), "");
}

// An NTFS volume whose $Volume record (MFT record 3, 1 KiB records) cannot be read: the boot sector read before it
// still names NTFS and its serial number, the label is empty, and the probe says which read failed.
TEST(ToolMadeVolumes, NTFSWhoseLabelReadFailsIsStillNTFS) {
  QUARN_REQUIRE_TOOL(kNTFS.tool);
  TempDirectory directory;
  Disk disk = diskWithVolume(directory, kNTFS);
  std::vector<unsigned char> bytes =
      readFileStart(disk.path, static_cast<std::size_t>(kVolumeOffset + disk.volumeBytes));
  const unsigned char* bootSector = bytes.data() + kVolumeOffset;
  std::uint64_t clusterBytes = disk_layout::le::load16(bootSector + 11) * std::uint64_t{bootSector[13]};
  std::uint64_t volumeRecord = kVolumeOffset + disk_layout::le::load64(bootSector + 48) * clusterBytes + 3 * 1024;
  tavo::TBuffer<unsigned char> content(bytes.size(), 1);
  std::memcpy(content.getData(), bytes.data(), bytes.size());
  CFailingStream stream(content, volumeRecord);

  quarn::CFileSystemProbe probe;
  EXPECT_EQ(thrownMessage([&] { probe.probe(stream, kVolumeOffset, disk.volumeBytes, 512); }),
            CFailingStream::kFailureMessage);
  EXPECT_EQ(probe.getFileSystem(), quarn::CFileSystemProbe::FILE_SYSTEM_NTFS);
  EXPECT_EQ(probe.getSignatures().getCount(), 1u);
  EXPECT_EQ(probe.getLabel().toUTF8(), "");
  EXPECT_EQ(probe.getUUID().toUTF8(), blkidValue(disk.path, kVolumeOffset, "UUID"));
  std::uint64_t firstBlock = 0;
  std::uint64_t blockCount = 0;
  ASSERT_TRUE(probe.getFailedRead(firstBlock, blockCount));
  EXPECT_EQ(firstBlock, volumeRecord / 512);
  EXPECT_EQ(blockCount, 2u);
}

// LVM2 physical volumes made by pvcreate on a loop device over the volume's bytes, the label in its default sector
// and in the last of the four it may be in.
class LVM2PhysicalVolume : public testing::TestWithParam<const char*> {};

TEST_P(LVM2PhysicalVolume, AgreesWithBlkid) {
  QUARN_REQUIRE_TOOL("pvcreate");
  QUARN_REQUIRE_TOOL("blkid");
  TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  makeSparseFile(image, kVolumeOffset + 16 * kMiB);
  {
    LoopDevice loop(image, LoopWindow{kVolumeOffset, 16 * kMiB});
    QUARN_REQUIRE_LOOP_DEVICE(loop);
    // The loop device is no device LVM's default filter would let it scan.
    runCommand("pvcreate -q --config 'devices { filter=[\"a|.*|\"] }' " + std::string(GetParam()) + " '" +
               loop.getPath() + "' 2>/dev/null");
  }
  ASSERT_EQ(blkidValue(image, kVolumeOffset, "TYPE"), "LVM2_member");
  tavo::CDiskStream stream(tavo::String(image.c_str()), tavo::IIOStream::ACCESS_READ, false);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, kVolumeOffset, 16 * kMiB, 512);
  EXPECT_EQ(probe.getFileSystemName().toUTF8(), "LVM2_member");
  EXPECT_EQ(probe.getUUID().toUTF8(), blkidValue(image, kVolumeOffset, "UUID"));
  EXPECT_EQ(probe.getLabel().toUTF8(), "");
}

INSTANTIATE_TEST_SUITE_P(Volumes, LVM2PhysicalVolume, testing::Values("", "--labelsector 3"));

TEST(ToolMadeVolumes, LVM2LabelWhoseCRCFailsIsNoPhysicalVolume) {
  QUARN_REQUIRE_TOOL("pvcreate");
  TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  makeSparseFile(image, 16 * kMiB);
  {
    LoopDevice loop(image);
    QUARN_REQUIRE_LOOP_DEVICE(loop);
    runCommand("pvcreate -q --config 'devices { filter=[\"a|.*|\"] }' '" + loop.getPath() + "' 2>/dev/null");
  }
  {
    // A byte of the UUID, which the label's CRC covers.
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(512 + 40);
    file.write("?", 1);
  }
  tavo::CDiskStream stream(tavo::String(image.c_str()), tavo::IIOStream::ACCESS_READ, false);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, 0, 16 * kMiB, 512);
  EXPECT_EQ(probe.getFileSystem(), quarn::CFileSystemProbe::FILE_SYSTEM_UNKNOWN);
}

// md RAID member superblocks, which mdadm writes only through a running array (this machine's kernel has no md):
// written from the superblock's documented layout, little-endian, into a volume that is empty or holds an ext4
// (what a RAID 1 member of metadata 0.90 or 1.0 holds at its start), and compared with blkid at the same offset.
struct RAIDMember {
  const char* name;
  const char* version;
  bool overExt4;
};

constexpr std::uint64_t kMemberBytes = 16 * kMiB;
const std::vector<unsigned char> kArrayUUID{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                            0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x20};

void putLE(std::vector<unsigned char>& bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

// Version 0.90: magic, 0.90.0, the UUID's first word at word 5 and the others at words 13 to 15.
std::vector<unsigned char> version090Superblock() {
  std::vector<unsigned char> superblock(4096, 0);
  putLE(superblock, 0, 0xa92b4efc, 4);
  putLE(superblock, 8, 90, 4);
  putLE(superblock, 28, 1, 4);
  putLE(superblock, 40, 2, 4);
  std::copy(kArrayUUID.begin(), kArrayUUID.begin() + 4, superblock.begin() + 20);
  std::copy(kArrayUUID.begin() + 4, kArrayUUID.end(), superblock.begin() + 52);
  return superblock;
}

// Version 1: magic, major version 1, the array UUID and name, RAID 1 of two devices, its own place in sectors and
// the checksum md keeps over the 256 bytes and the roles of max_dev devices.
std::vector<unsigned char> version1Superblock(std::uint64_t offset) {
  std::vector<unsigned char> superblock(256 + 2 * 4, 0);
  putLE(superblock, 0, 0xa92b4efc, 4);
  putLE(superblock, 4, 1, 4);
  std::copy(kArrayUUID.begin(), kArrayUUID.end(), superblock.begin() + 16);
  const std::string name = "server:data";
  std::copy(name.begin(), name.end(), superblock.begin() + 32);
  putLE(superblock, 72, 1, 4);
  putLE(superblock, 92, 2, 4);
  putLE(superblock, 144, offset / 512, 8);
  putLE(superblock, 220, 4, 4);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < superblock.size(); i += 4) {
    sum += disk_layout::le::load32(superblock.data() + i);
  }
  putLE(superblock, 216, (sum & 0xffffffff) + (sum >> 32), 4);
  return superblock;
}

std::uint64_t superblockOffset(const std::string& version) {
  if (version == "0.90") {
    return (kMemberBytes & ~std::uint64_t{0xffff}) - 0x10000;
  }
  if (version == "1.0") {
    return ((kMemberBytes / 512 - 16) & ~std::uint64_t{7}) * 512;
  }
  return version == "1.1" ? 0 : 4096;
}

class RAIDMemberSuperblock : public testing::TestWithParam<RAIDMember> {};

TEST_P(RAIDMemberSuperblock, AgreesWithBlkid) {
  const RAIDMember& row = GetParam();
  QUARN_REQUIRE_TOOL("blkid");
  TempDirectory directory;
  std::string volume = directory.getFilePath("volume.img");
  std::string image = directory.getFilePath("disk.img");
  makeSparseFile(volume, kMemberBytes);
  if (row.overExt4) {
    QUARN_REQUIRE_TOOL("mkfs.ext4");
    runCommand("mkfs.ext4 -q -F -L inner '" + volume + "'");
  }
  std::uint64_t offset = superblockOffset(row.version);
  std::vector<unsigned char> superblock =
      std::string(row.version) == "0.90" ? version090Superblock() : version1Superblock(offset);
  {
    std::fstream file(volume, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(superblock.data()), static_cast<std::streamsize>(superblock.size()));
  }
  makeSparseFile(image, kVolumeOffset + kMemberBytes);
  runCommand("dd if='" + volume + "' of='" + image + "' bs=1M seek=1 conv=sparse,notrunc status=none");
  ASSERT_EQ(blkidValue(image, kVolumeOffset, "TYPE"), "linux_raid_member");
  ASSERT_EQ(blkidValue(image, kVolumeOffset, "VERSION").substr(0, 3), std::string(row.version).substr(0, 3));

  tavo::CDiskStream stream(tavo::String(image.c_str()), tavo::IIOStream::ACCESS_READ, false);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, kVolumeOffset, kMemberBytes, 512);
  EXPECT_EQ(probe.getFileSystemName().toUTF8(), "linux_raid_member");
  EXPECT_EQ(probe.getSignatures().getCount(), 1u);
  EXPECT_EQ(probe.getUUID().toUTF8(), blkidValue(image, kVolumeOffset, "UUID"));
  EXPECT_EQ(probe.getLabel().toUTF8(), blkidValue(image, kVolumeOffset, "LABEL"));
}

INSTANTIATE_TEST_SUITE_P(Volumes, RAIDMemberSuperblock,
                         testing::Values(RAIDMember{"version_0_90", "0.90", false},
                                         RAIDMember{"version_1_0", "1.0", false},
                                         RAIDMember{"version_1_1", "1.1", false},
                                         RAIDMember{"version_1_2", "1.2", false},
                                         RAIDMember{"version_0_90_over_ext4", "0.90", true},
                                         RAIDMember{"version_1_0_over_ext4", "1.0", true}),
                         RowName());

// HFS+ volumes, which no tool here makes, written from the volume header and catalog B-tree layout Apple documents:
// 4 KiB blocks, the catalog in blocks 4 to 7 with nodes of 4 KiB, its header node naming node 1 the first leaf,
// whose first record is the root folder's, keyed by its parent (1) and the volume's name in UTF-16BE. blkid gives the
// label from that record and the UUID from the Finder information's volume identifier.
struct HFSPlusVolume {
  const char* name;
  std::u16string label;
  std::string identifier;
  // The first leaf node's number; a node past the catalog's extent gives no label.
  std::uint32_t firstLeafNode;
};

void putBE(std::vector<unsigned char>& bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[offset + i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
  }
}

std::vector<unsigned char> hfsPlusVolume(const HFSPlusVolume& row) {
  constexpr std::size_t kBlock = 4096;
  std::vector<unsigned char> volume(4 * kMiB, 0);
  putBE(volume, 1024, 0x482B, 2);
  putBE(volume, 1026, 4, 2);
  putBE(volume, 1024 + 40, kBlock, 4);
  putBE(volume, 1024 + 44, volume.size() / kBlock, 4);
  std::copy(row.identifier.begin(), row.identifier.end(), volume.begin() + 1024 + 80 + 24);
  putBE(volume, 1024 + 272, 4 * kBlock, 8);
  putBE(volume, 1024 + 284, 4, 4);
  putBE(volume, 1024 + 288, 4, 4);
  putBE(volume, 1024 + 292, 4, 4);
  std::size_t header = 4 * kBlock;
  volume[header + 8] = 1;
  putBE(volume, header + 10, 3, 2);
  putBE(volume, header + 14, 1, 2);
  putBE(volume, header + 16, 1, 4);
  putBE(volume, header + 20, 2, 4);
  putBE(volume, header + 24, row.firstLeafNode, 4);
  putBE(volume, header + 28, row.firstLeafNode, 4);
  putBE(volume, header + 32, kBlock, 2);
  putBE(volume, header + 34, 516, 2);
  putBE(volume, header + 36, 4, 4);
  std::size_t leaf = header + kBlock;
  volume[leaf + 8] = 0xFF;
  volume[leaf + 9] = 1;
  putBE(volume, leaf + 10, 2, 2);
  putBE(volume, leaf + 14, 6 + 2 * row.label.size(), 2);
  putBE(volume, leaf + 16, 1, 4);
  putBE(volume, leaf + 20, row.label.size(), 2);
  for (std::size_t i = 0; i < row.label.size(); ++i) {
    putBE(volume, leaf + 22 + 2 * i, row.label[i], 2);
  }
  return volume;
}

class CraftedHFSPlusVolume : public testing::TestWithParam<HFSPlusVolume> {};

TEST_P(CraftedHFSPlusVolume, AgreesWithBlkid) {
  const HFSPlusVolume& row = GetParam();
  QUARN_REQUIRE_TOOL("blkid");
  TempDirectory directory;
  std::string image = directory.getFilePath("disk.img");
  std::vector<unsigned char> volume = hfsPlusVolume(row);
  makeSparseFile(image, kVolumeOffset + volume.size());
  {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(kVolumeOffset));
    file.write(reinterpret_cast<const char*>(volume.data()), static_cast<std::streamsize>(volume.size()));
  }
  ASSERT_EQ(blkidValue(image, kVolumeOffset, "TYPE"), "hfsplus");
  tavo::CDiskStream stream(tavo::String(image.c_str()), tavo::IIOStream::ACCESS_READ, false);
  quarn::CFileSystemProbe probe;
  probe.probe(stream, kVolumeOffset, volume.size(), 512);
  EXPECT_EQ(probe.getFileSystemName().toUTF8(), "HFS+");
  EXPECT_EQ(probe.getLabel().toUTF8(), blkidValue(image, kVolumeOffset, "LABEL"));
  EXPECT_EQ(probe.getUUID().toUTF8(), blkidValue(image, kVolumeOffset, "UUID"));
  EXPECT_EQ(probe.getLabel().isEmpty(), row.firstLeafNode != 1);
  EXPECT_EQ(probe.getUUID().isEmpty(), row.identifier == std::string(8, '\0'));
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, CraftedHFSPlusVolume,
    testing::Values(HFSPlusVolume{"ascii_label", u"Macintosh HD", "\x12\x34\x56\x78\x9a\xbc\xde\xf0", 1},
                    HFSPlusVolume{"accented_label", u"Donn\u00e9es d\u2019\u00e9t\u00e9",
                                  "\x01\x02\x03\x04\x05\x06\x07\x08", 1},
                    HFSPlusVolume{"no_identifier", u"Untitled", std::string(8, '\0'), 1},
                    HFSPlusVolume{"leaf_past_the_catalog", u"Lost", "\x12\x34\x56\x78\x9a\xbc\xde\xf0", 9}),
    RowName());

}  // namespace
}  // namespace quarn_test
