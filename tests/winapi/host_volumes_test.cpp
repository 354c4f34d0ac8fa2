// Mounted volumes on the host: ext4 (kernel), exFAT and NTFS (FUSE) on a loop device over one partition of an
// image, listed by FindFirstVolumeW with the facts blkid reports and statvfs's sizes, opened by volume name, and
// mapped to the whole-image loop device at the partition's offset; drive types of mount points; the file system of
// a volume whose device cannot be opened, from the mount table.
#include "support/host_files.h"
#include "support/loop_device.h"
#include "support/mounted_volume.h"
#include "support/tool_image.h"
#include "winapi/winapi_test_support.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using winapi_test::OpenedHandle;
using winapi_test::wide;

// Checks the volume calls against what the host says about the same device, so most expected
// values are read at run time and not written down. A device path becomes a packed device number,
// and that number is both the first field of the volume name and the disk number in the answers.
// The large parameterised test builds an image, its partition table, two loop devices and a mount,
// in that order, then asks for name, facts, sizes and extents. Tests that need a tool, a mount or
// another user skip where the host cannot provide it.
constexpr std::uint64_t kPartitionStart = 2048;
// Both constants count 512-byte sectors: the partition starts at 1 MiB and is 40 MiB long, so it
// ends at sector 83968, inside the 131072 sectors of the 64 MiB image.
constexpr std::uint64_t kPartitionSectors = 81920;

// Keeps the low byte of each unit, so the result is right for ASCII text alone. It stops at the
// first null, so of a list of strings it returns the first.
std::string narrow(const WCHAR* text) {
  std::string ascii;
  for (; *text != 0; ++text) {
    ascii += static_cast<char>(*text);
  }
  return ascii;
}

// Returns an empty list when the search cannot start, which a caller sees as its volume not being
// listed.
std::vector<std::string> listedVolumes() {
  std::vector<std::string> names;
  WCHAR name[MAX_PATH];
  HANDLE find = FindFirstVolumeW(name, MAX_PATH);
  if (find == INVALID_HANDLE_VALUE) {
    return names;
  }
  // The opening call has already filled in the first name, so it is stored before the next one is
  // asked for.
  do {
    names.push_back(narrow(name));
  } while (FindNextVolumeW(find, name, MAX_PATH));
  // Tells a finished listing from one that broke off. The error is read before FindVolumeClose,
  // which could replace it.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindVolumeClose(find);
  return names;
}

// The cut to 32 bits matches the eight hex digits of a volume name and the DWORD disk numbers
// compared below.
std::uint32_t deviceNumberOf(const std::string& devicePath) {
  return static_cast<std::uint32_t>(quarn_test::packedDeviceNumber(devicePath));
}

std::string volumeNameOf(const std::string& devicePath) {
  char name[64];
  // Device number 0x700 gives \\?\Volume{00000700-0000-0000-0000-000000000000}\, which is 49
  // characters and a null, so 64 bytes are enough.
  std::snprintf(name, sizeof(name), "\\\\?\\Volume{%08X-0000-0000-0000-000000000000}\\", deviceNumberOf(devicePath));
  return name;
}

// The -p option probes the device itself and not blkid's cache, which matters for a file system
// made a moment ago. A tag that blkid does not report gives an empty string, and output without a
// newline is returned whole.
std::string blkidValue(const std::string& devicePath, const std::string& tag) {
  std::string value = quarn_test::runCommandResult("blkid -p -o value -s " + tag + " '" + devicePath + "'").output;
  return value.substr(0, value.find('\n'));
}

struct FileSystemRow {
  quarn_test::MountedFileSystem fileSystem;
  const char* windowsName;
  // The digits of blkid's UUID that make the serial Windows shows; 0 for a file system without one.
  std::size_t serialDigits;
};

class HostMountedVolume : public testing::TestWithParam<FileSystemRow> {};

TEST_P(HostMountedVolume, IsListedWithItsFactsSizesAndPlaceOnTheImage) {
  QUARN_REQUIRE_TOOL("blkid");
  const FileSystemRow& row = GetParam();
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 64ull << 20);
  // The doubled backslashes leave \n for the shell's printf to expand, one sfdisk line each. The
  // table is in the file before a loop device is attached to it.
  quarn_test::runCommand("printf 'label: dos\\nstart=" + std::to_string(kPartitionStart) +
                         ", size=" + std::to_string(kPartitionSectors) + ", type=83\\n' | sfdisk -q '" + image + "'");
  quarn_test::LoopDevice wholeImage(image);
  QUARN_REQUIRE_LOOP_DEVICE(wholeImage);
  // A second loop device over the same file, limited to the partition's bytes. It is no kernel
  // partition of wholeImage, so only the shared backing file and the offset tie the two together.
  quarn_test::LoopDevice partition(image, quarn_test::LoopWindow{kPartitionStart * 512, kPartitionSectors * 512});
  QUARN_REQUIRE_LOOP_DEVICE(partition);
  // Locals are destroyed in reverse order, so the mount goes before the loop devices under it, and
  // the directory with the image goes last. Keep the declarations in this order.
  quarn_test::MountedVolume volume(partition.getPath(), row.fileSystem, "QUARNVOL");
  QUARN_REQUIRE_MOUNTED_VOLUME(volume);

  std::string name = volumeNameOf(partition.getPath());
  std::vector<std::string> listed = listedVolumes();
  // Looks for this one name, since the host may have other volumes mounted.
  EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;

  std::string root = volume.getMountPoint() + "/";
  WCHAR volumeName[MAX_PATH];
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(wide(root).c_str(), volumeName, MAX_PATH)) << GetLastError();
  EXPECT_EQ(narrow(volumeName), name);

  WCHAR label[MAX_PATH];
  WCHAR fileSystem[MAX_PATH];
  // Starts at 1 so that the 0 expected for ext4 shows that the call wrote the serial.
  DWORD serial = 1;
  DWORD maximumComponentLength = 0;
  ASSERT_TRUE(GetVolumeInformationW(wide(name).c_str(), label, MAX_PATH, &serial, &maximumComponentLength, nullptr,
                                    fileSystem, MAX_PATH))
      << GetLastError();
  EXPECT_EQ(narrow(label), blkidValue(partition.getPath(), "LABEL"));
  EXPECT_EQ(narrow(fileSystem), row.windowsName);
  std::string uuid = blkidValue(partition.getPath(), "UUID");
  uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
  // The serial is the last eight hex digits once the dashes are gone: 1234-ABCD gives 0x1234ABCD,
  // and 0123456789ABCDEF gives 0x89ABCDEF. A row with 0 digits expects serial 0 even though blkid
  // reports a UUID for ext4. A UUID shorter than eight digits would make substr throw.
  EXPECT_EQ(serial, row.serialDigits == 0 ? 0u : std::stoul(uuid.substr(uuid.size() - 8), nullptr, 16));
  quarn_test::HostFileSystemSizes sizes = quarn_test::hostFileSystemSizes(volume.getMountPoint());
  EXPECT_EQ(maximumComponentLength, sizes.maximumNameLength);

  WCHAR paths[MAX_PATH];
  DWORD pathsLength = 0;
  ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(wide(name).c_str(), paths, MAX_PATH, &pathsLength));
  // The mount point as findmnt writes it, without the root path's separator.
  EXPECT_EQ(narrow(paths), volume.getMountPoint());

  ULARGE_INTEGER freeToCaller{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(wide(root).c_str(), &freeToCaller, &total, &totalFree)) << GetLastError();
  // The total alone is compared, because free space can change between the two readings.
  EXPECT_EQ(total.QuadPart, sizes.totalBytes);
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(wide(root).c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                                &totalClusters));
  EXPECT_EQ(bytesPerSector, 512u);
  // The cluster is the file system's fragment: with 4096-byte fragments, 8 sectors of 512 bytes.
  EXPECT_EQ(std::uint64_t{sectorsPerCluster} * bytesPerSector, sizes.fragmentBytes);
  EXPECT_EQ(totalClusters, sizes.totalBytes / sizes.fragmentBytes);
  EXPECT_EQ(GetDriveTypeW(wide(root).c_str()), static_cast<UINT>(DRIVE_FIXED));

  // Without its final backslash the name means the volume device; with it, the root directory,
  // which does not take these control codes.
  std::string device = name.substr(0, name.size() - 1);
  OpenedHandle opened(wide(device), GENERIC_READ);
  ASSERT_TRUE(opened.isOpen()) << GetLastError();
  // The structure has room for one extent, which is enough for a volume lying in one piece on one
  // disk.
  VOLUME_DISK_EXTENTS extents{};
  DWORD bytesReturned = 0;
  ASSERT_TRUE(DeviceIoControl(opened.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents,
                              sizeof(extents), &bytesReturned, nullptr))
      << GetLastError();
  EXPECT_EQ(extents.NumberOfDiskExtents, 1u);
  // The disk is the whole-image loop device, not the one that is mounted. The offset is then
  // 1048576 bytes and the length 41943040.
  EXPECT_EQ(extents.Extents[0].DiskNumber, deviceNumberOf(wholeImage.getPath()));
  EXPECT_EQ(extents.Extents[0].StartingOffset.QuadPart, static_cast<LONGLONG>(kPartitionStart * 512));
  EXPECT_EQ(extents.Extents[0].ExtentLength.QuadPart, static_cast<LONGLONG>(kPartitionSectors * 512));
  STORAGE_DEVICE_NUMBER number{};
  ASSERT_TRUE(DeviceIoControl(opened.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                              &bytesReturned, nullptr));
  EXPECT_EQ(number.DeviceType, FILE_DEVICE_DISK);
  EXPECT_EQ(number.DeviceNumber, deviceNumberOf(wholeImage.getPath()));
  EXPECT_EQ(number.PartitionNumber, 1u);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, HostMountedVolume,
                         testing::Values(FileSystemRow{quarn_test::MountedFileSystem::Ext4, "ext4", 0},
                                         FileSystemRow{quarn_test::MountedFileSystem::ExFAT, "exFAT", 8},
                                         FileSystemRow{quarn_test::MountedFileSystem::NTFS, "NTFS", 16}));

// The same image is asked twice, first as a plain file, where both control codes are refused, then
// through a loop device, where both succeed.
TEST(HostVolumes, WholeDeviceMapsToItselfAndFilesHaveNoExtents) {
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, 8ull << 20);
  OpenedHandle file(wide(image), GENERIC_READ);
  VOLUME_DISK_EXTENTS extents{};
  STORAGE_DEVICE_NUMBER number{};
  DWORD bytesReturned = 0;
  EXPECT_FALSE(DeviceIoControl(file.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents,
                               sizeof(extents), &bytesReturned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(DeviceIoControl(file.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                               &bytesReturned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);

  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  OpenedHandle disk(wide(loop.getPhysicalDrivePath()), GENERIC_READ);
  ASSERT_TRUE(DeviceIoControl(disk.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents,
                              sizeof(extents), &bytesReturned, nullptr));
  EXPECT_EQ(extents.Extents[0].DiskNumber, deviceNumberOf(loop.getPath()));
  EXPECT_EQ(extents.Extents[0].StartingOffset.QuadPart, 0);
  EXPECT_EQ(extents.Extents[0].ExtentLength.QuadPart, LONGLONG{8} << 20);
  ASSERT_TRUE(DeviceIoControl(disk.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                              &bytesReturned, nullptr));
  // Partition number 0 stands for the whole disk; real partitions count from 1.
  EXPECT_EQ(number.PartitionNumber, 0u);
}

TEST(HostVolumes, RamDiskIsADriveRootButNoVolume) {
  quarn_test::TempDirectory mountPoint;
  // Mounting needs privileges, so a failure here skips the test.
  if (quarn_test::runCommandResult("mount -t tmpfs -o size=1m quarn '" + mountPoint.getPath() + "'").exitCode != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  std::string root = mountPoint.getPath() + "/";
  EXPECT_EQ(GetDriveTypeW(wide(root).c_str()), static_cast<UINT>(DRIVE_RAMDISK));
  WCHAR volumeName[MAX_PATH];
  EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(wide(root).c_str(), volumeName, MAX_PATH));
  std::vector<WCHAR> roots(1 << 16);
  DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
  ASSERT_GT(length, 0u);
  std::vector<std::string> listed;
  // The list is null-terminated strings one after another, closed by an empty one, so each step
  // passes a string and its null. The vector starts zeroed, so the space after the list reads as
  // its end.
  for (const WCHAR* item = roots.data(); *item != 0; item += std::char_traits<WCHAR>::length(item) + 1) {
    listed.push_back(narrow(item));
  }
  EXPECT_NE(std::find(listed.begin(), listed.end(), root), listed.end());
  // Nothing creates this subdirectory, so the path has no root to give a type for.
  EXPECT_EQ(GetDriveTypeW(wide(mountPoint.getPath() + "/inside/").c_str()), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  // Unmounts while mountPoint still exists, since a directory cannot be removed while something is
  // mounted on it.
  quarn_test::runCommandResult("umount '" + mountPoint.getPath() + "'");
}

// What GetVolumeInformationW answers for root: the file system alone, or the error of the call that also wants the
// label, as "name|error" (the error 0 where the call succeeded).
std::string fileSystemAnswer(const std::string& root) {
  WCHAR fileSystem[MAX_PATH];
  // Label and serial are passed as null, so this call asks for nothing but the file system's name.
  // If it fails, the part before the bar stays empty.
  std::string answer = GetVolumeInformationW(wide(root).c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                             MAX_PATH)
                           ? narrow(fileSystem)
                           : std::string();
  WCHAR label[MAX_PATH];
  // A separate call, so that a refused label does not hide the name: with access denied, error 5,
  // the answer reads "ext4|5".
  BOOL labelDone = GetVolumeInformationW(wide(root).c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0);
  return answer + "|" + std::to_string(labelDone ? 0 : GetLastError());
}

// Returns the first line, as several mounts can be stacked on one target, and an empty string when
// findmnt prints nothing.
std::string findmntValue(const std::string& column, const std::string& target) {
  std::string value = quarn_test::runCommandResult("findmnt -n -o " + column + " '" + target + "'").output;
  return value.substr(0, value.find('\n'));
}

// A user who may not open the volume's device learns its file system from the mount table, as findmnt shows it;
// the label, which only the device tells, stays refused.
TEST(HostVolumes, AVolumeWhoseDeviceCannotBeOpenedIsNamedByTheMountTable) {
  QUARN_REQUIRE_LINUX_HOST();
  if (!quarn_test::runsAsRoot()) {
    GTEST_SKIP() << "becoming another user needs root";
  }
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("volume.img");
  quarn_test::makeSparseFile(image, 32ull << 20);
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  quarn_test::MountedVolume volume(loop.getPath(), quarn_test::MountedFileSystem::Ext4, "HIDDEN");
  QUARN_REQUIRE_MOUNTED_VOLUME(volume);
  // Asked as root first, which shows that the label can be read and that the later refusal comes
  // from the change of user.
  ASSERT_EQ(fileSystemAnswer(volume.getMountPoint() + "/"), "ext4|0");
  EXPECT_EQ(quarn_test::outputAsNobody([&] { return fileSystemAnswer(volume.getMountPoint() + "/"); }),
            "ext4|" + std::to_string(ERROR_ACCESS_DENIED));
  // The same question by volume name, where the mount has to be found from the device number and
  // not from a path.
  EXPECT_EQ(quarn_test::outputAsNobody([&] { return fileSystemAnswer(loop.getVolumeName()); }),
            "ext4|" + std::to_string(ERROR_ACCESS_DENIED));
}

// The host's root file system, where this process may not open its device (a virtual machine's disk that even root
// may not read): the mount table's type, as findmnt gives it.
TEST(HostVolumes, TheHostRootWhoseDeviceCannotBeOpenedIsNamedByTheMountTable) {
  QUARN_REQUIRE_LINUX_HOST();
  QUARN_REQUIRE_TOOL("findmnt");
  std::string source = findmntValue("SOURCE", "/");
  std::string type = findmntValue("FSTYPE", "/");
  // A source such as overlay or tmpfs is no device path, and fuseblk names the FUSE driver type
  // and not the file system on the disk.
  if (source.empty() || source[0] != '/' || type == "fuseblk") {
    GTEST_SKIP() << "the root file system '" << type << "' is mounted from no device this backend names by the "
                 << "mount table ('" << source << "')";
  }
  // Opening the device is the test of access: success means the mount table is not needed, so
  // there is nothing to check here.
  std::FILE* device = std::fopen(source.c_str(), "rb");
  if (device != nullptr) {
    std::fclose(device);
    GTEST_SKIP() << "this process may open the root's device " << source << ", so its superblock names it";
  }
  std::string answer = fileSystemAnswer("/");
  // Compares the part before the bar and leaves the label's result open.
  EXPECT_EQ(answer.substr(0, answer.find('|')), type);
}

// Device number 0 is where the kernel files its virtual file systems: a volume name of that number is no volume.
TEST(HostVolumes, VolumeNameOfDeviceZeroNamesNoVolume) {
  QUARN_REQUIRE_LINUX_HOST();
  WideString name = WINAPI_TEXT("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\");
  WCHAR paths[MAX_PATH];
  DWORD needed = 0;
  EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(name.c_str(), paths, MAX_PATH, &needed));
  // The name is well formed, so the expected error is that nothing was found, not that the name is
  // invalid.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
