// IOCTL_DISK_GET_DRIVE_LAYOUT_EX on host images and loop devices, compared with sfdisk's own listing: an MBR with
// an extended partition and three logical drives, a GPT with names and attributes, and disks without a table.
#include "support/loop_device.h"
#include "support/sfdisk_listing.h"
#include "support/tool_image.h"
#include "winapi/winapi_test_support.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using winapi_test::OpenedHandle;
using winapi_test::driveLayoutOf;
using winapi_test::wide;

using Layout = winapi_test::DriveLayout;
constexpr std::size_t kHeaderBytes = winapi_test::kLayoutHeaderBytes;

// In base 16 stoull accepts text with or without "0x", so one function reads both the disk id
// ("0x1234abcd") and the partition types ("c").
std::uint64_t hexNumber(const std::string& text) { return std::stoull(text, nullptr, 16); }

// The negated sum of the MBR's 128 little-endian words.
DWORD checkSumOf(const std::vector<unsigned char>& sector) {
  // Unsigned, so the sum wraps at 32 bits as the checksum needs. Adding the result to the words
  // gives 0: words that sum to 5 give 0xFFFFFFFB.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 512; i += 4) {
    // Each byte is widened before the shift; as a plain int, a byte of 0x80 or more shifted by 24
    // would run into the sign bit.
    sum += std::uint32_t{sector[i]} | (std::uint32_t{sector[i + 1]} << 8) | (std::uint32_t{sector[i + 2]} << 16) |
           (std::uint32_t{sector[i + 3]} << 24);
  }
  return 0u - sum;
}

// Numbers are in 512-byte sectors. The extended partition covers 8192 to 40960, and the three
// after it lie inside, so they become logical drives, with gaps before each for its boot record.
// The line ends reach the shell as they are, and the text goes through printf in single quotes, so
// it must hold no percent sign or single quote.
const char kExtendedScript[] =
    "label: dos\nlabel-id: 0x1234abcd\n"
    "start=2048, size=4096, type=c, bootable\n"
    "start=8192, size=32768, type=f\n"
    "start=10240, size=4096, type=83\n"
    "start=16384, size=4096, type=7\n"
    "start=22528, size=8192, type=83\n";

// The 64 MiB file takes up hardly any room on the host, and the script's last partition ends at 20
// MiB. The path lies in the caller's directory, which must outlive its use.
std::string makeImage(const quarn_test::TempDirectory& scratch, const std::string& script) {
  std::string path = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(path, 64ull << 20);
  quarn_test::runCommand("printf '" + script + "' | sfdisk --quiet --no-reread '" + path + "'");
  return path;
}

// The number at the end of a partition's node name ("disk.img5" is 5).
DWORD nodeNumber(const std::string& node) {
  // Everything after the last character that is no digit. In "disk.img5" that character is at
  // index 7, so the number starts at 8. A name that doesn't end in a digit makes stoul throw.
  std::size_t digits = node.find_last_not_of("0123456789") + 1;
  return static_cast<DWORD>(std::stoul(node.substr(digits)));
}

// The layout's MBR entries against sfdisk, which numbers partitions as the kernel names their nodes: each one is
// the entry of its number, the extended partition with its whole length; each EBR's link is a container entry at
// the next logical drive's record; four entries per sector.
void expectExtendedLayout(const Layout& layout, const nlohmann::json& listing, const std::string& imagePath) {
  ASSERT_EQ(layout.header.PartitionStyle, static_cast<DWORD>(PARTITION_STYLE_MBR));
  // The MBR and three extended boot records give four sectors of four slots, empty ones included.
  // The fixed indexes used below, up to 15, have a meaning only with this count.
  ASSERT_EQ(layout.header.PartitionCount, 16u);
  EXPECT_EQ(layout.bytesReturned, kHeaderBytes + 16 * sizeof(PARTITION_INFORMATION_EX));
  EXPECT_EQ(layout.header.Mbr.Signature, hexNumber(listing["id"].get<std::string>()));
  EXPECT_EQ(layout.header.Mbr.CheckSum, checkSumOf(quarn_test::readFileStart(imagePath, 512)));
  const nlohmann::json& partitions = listing["partitions"];
  // Links and empty slots carry the number 0. Counting the others shows that the layout numbers no
  // entry which sfdisk doesn't list.
  std::size_t numbered = 0;
  for (const PARTITION_INFORMATION_EX& entry : layout.entries) {
    numbered += entry.PartitionNumber != 0 ? 1 : 0;
  }
  ASSERT_EQ(numbered, partitions.size());
  for (const nlohmann::json& partition : partitions) {
    SCOPED_TRACE(partition.dump());
    DWORD number = nodeNumber(partition["node"].get<std::string>());
    // Found by number and not by index, because the two differ: the kernel numbers logical drives
    // from 5, so drives 5, 6 and 7 are entries 4, 8 and 12.
    auto entry = std::find_if(layout.entries.begin(), layout.entries.end(),
                              [number](const PARTITION_INFORMATION_EX& candidate) {
                                return candidate.PartitionNumber == number;
                              });
    // Stops here when the number is missing, since the lines below dereference the iterator.
    ASSERT_NE(entry, layout.entries.end());
    std::uint64_t type = hexNumber(partition["type"].get<std::string>());
    EXPECT_EQ(entry->Mbr.PartitionType, type);
    // sfdisk counts in sectors and the layout in bytes: start 2048 is offset 1048576.
    EXPECT_EQ(static_cast<std::uint64_t>(entry->StartingOffset.QuadPart), partition["start"].get<std::uint64_t>() * 512);
    EXPECT_EQ(static_cast<std::uint64_t>(entry->PartitionLength.QuadPart), partition["size"].get<std::uint64_t>() * 512);
    EXPECT_EQ(entry->Mbr.BootIndicator, partition.value("bootable", false) ? 1 : 0);
    // Of the script's types the FAT32 (0x0C) and NTFS (0x07) ones count as recognized; Linux
    // (0x83) and the extended partition (0x0F) do not.
    EXPECT_EQ(entry->Mbr.RecognizedPartition, type == 0x0C || type == 0x07 ? 1 : 0);
  }
  EXPECT_EQ(layout.entries[1].PartitionNumber, 2u);
  EXPECT_EQ(layout.entries[1].Mbr.PartitionType, 0x0F);
  // Entries 4, 8, 12: the logical drives, each at its record plus the start written there (HiddenSectors).
  for (std::size_t record = 1; record < 3; ++record) {
    const PARTITION_INFORMATION_EX& link = layout.entries[4 * record + 1];
    const PARTITION_INFORMATION_EX& nextLogical = layout.entries[4 * (record + 1)];
    EXPECT_EQ(link.Mbr.PartitionType, 0x05);
    EXPECT_EQ(link.PartitionNumber, 0u);
    // HiddenSectors counts from the drive's own boot record, so taking it off the drive's start
    // gives that record's place. A drive at sector 16384 with 2048 hidden sectors has its record
    // at sector 14336. LONGLONG keeps the product from wrapping at 32 bits.
    EXPECT_EQ(link.StartingOffset.QuadPart,
              nextLogical.StartingOffset.QuadPart - LONGLONG{512} * nextLogical.Mbr.HiddenSectors);
  }
  EXPECT_EQ(layout.entries[13].Mbr.PartitionType, 0);
  EXPECT_EQ(layout.entries[15].StartingOffset.QuadPart, 0);
}

TEST(HostLayout, ImageWithThreeLogicalDrivesHasFourEntriesPerSector) {
  QUARN_REQUIRE_TOOL("sfdisk");
  quarn_test::TempDirectory scratch;
  std::string image = makeImage(scratch, kExtendedScript);
  expectExtendedLayout(driveLayoutOf(image), quarn_test::sfdiskListing(image), image);
}

// The layout needs no read access, as on Windows: a handle for queries or writes alone answers it too.
TEST(HostLayout, HandlesWithoutReadAccessAnswerTheSameLayout) {
  QUARN_REQUIRE_TOOL("sfdisk");
  quarn_test::TempDirectory scratch;
  std::string image = makeImage(scratch, kExtendedScript);
  // Neither value includes GENERIC_READ. Both are spelled as DWORD so that the list has a single
  // element type.
  for (DWORD access : {DWORD{0}, DWORD{GENERIC_WRITE}}) {
    SCOPED_TRACE(access);
    expectExtendedLayout(driveLayoutOf(image, 0, access), quarn_test::sfdiskListing(image), image);
  }
}

TEST(HostLayout, LoopDeviceWithThreeLogicalDrivesReadUnbuffered) {
  QUARN_REQUIRE_TOOL("sfdisk");
  quarn_test::TempDirectory scratch;
  std::string image = makeImage(scratch, kExtendedScript);
  // The listing is still taken from the image file, which holds the same bytes as the device, so
  // only the way to the layout differs from the image test.
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  expectExtendedLayout(driveLayoutOf(loop.getPhysicalDrivePath(), FILE_FLAG_NO_BUFFERING),
                       quarn_test::sfdiskListing(image), image);
}

// The layout is read through the page cache, by the unbuffered handle's own descriptor; the handle's reads after
// it still bypass the cache: block 0 rewritten in the image file behind the loop device, where the device's cache
// cannot see it, reads as written.
TEST(HostLayout, UnbufferedHandleStillReadsTheMediumAfterTheLayout) {
  QUARN_REQUIRE_TOOL("sfdisk");
  quarn_test::TempDirectory scratch;
  std::string image = makeImage(scratch, kExtendedScript);
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  OpenedHandle disk(wide(loop.getPhysicalDrivePath()), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  ASSERT_TRUE(disk.isOpen()) << GetLastError();
  std::vector<unsigned char> layout(1 << 20);
  DWORD returned = 0;
  // This call must come before the image is changed: it is what may bring block 0 into the
  // device's cache.
  ASSERT_TRUE(DeviceIoControl(disk.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, layout.data(),
                              static_cast<DWORD>(layout.size()), &returned, nullptr))
      << GetLastError();
  // These differ from the signature the script wrote, so a stale block can't pass for the new one.
  const unsigned char newSignature[4] = {0x5A, 0x5A, 0xA5, 0xA5};
  {
    // Opened for input as well, because output alone would empty the image. The block closes the
    // stream, which hands the bytes to the host before the read below.
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    // Byte 440 is where an MBR keeps its four-byte disk signature.
    file.seekp(440);
    file.write(reinterpret_cast<const char*>(newSignature), sizeof newSignature);
  }
  alignas(4096) static unsigned char sector[4096];
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(disk.get(), sector, 512, &read, nullptr)) << GetLastError();
  ASSERT_EQ(read, 512u);
  EXPECT_EQ(std::memcmp(sector + 440, newSignature, sizeof newSignature), 0);
}

TEST(HostLayout, GptEntriesCarryTypeIdNameAndAttributesAsSgdiskWroteThem) {
  QUARN_REQUIRE_TOOL("sgdisk");
  for (unsigned sectorSize : {512u, 4096u}) {
    SCOPED_TRACE(sectorSize);
    quarn_test::TempDirectory scratch;
    std::string image = scratch.getFilePath("disk.img");
    quarn_test::makeSparseFile(image, 64ull << 20);
    // Declared after the scratch directory, so the device goes before its image does, in each
    // round of the loop.
    std::unique_ptr<quarn_test::LoopDevice> loop;
    std::string device = image;
    // A plain image already counts as a disk of 512-byte sectors; only the larger size needs a
    // device that reports it.
    if (sectorSize != 512) {
      loop = std::make_unique<quarn_test::LoopDevice>(image, sectorSize);
      QUARN_REQUIRE_LOOP_DEVICE(*loop);
      device = loop->getPath();
    }
    // A start of 0 takes the next free place and an end of 0 all that is left. The attributes set
    // bit 0 on the first partition and bits 60 and 63, near the top of the 64, on the second; the
    // third sets none, so an empty value is compared too.
    quarn_test::runCommand("sgdisk --disk-guid=11223344-5566-7788-99AA-BBCCDDEEFF00 -n 1:0:+8M -t 1:EF00 "
                           "-c 1:'EFI system' -A 1:set:0 -n 2:0:+16M -t 2:8300 -c 2:'a name of exactly thirty-six "
                           "chars' -A 2:set:60 -A 2:set:63 -n 3:0:0 -t 3:0700 '" + device + "'");
    nlohmann::json listing = quarn_test::sfdiskListing(device);
    Layout layout = driveLayoutOf(loop ? loop->getPhysicalDrivePath() : image);
    ASSERT_EQ(layout.header.PartitionStyle, static_cast<DWORD>(PARTITION_STYLE_GPT));
    EXPECT_EQ(layout.header.Gpt.DiskId.Data1, 0x11223344u);
    // The last two digits of the id. The final eight bytes of a GUID are kept in written order,
    // while Data1 is a number.
    EXPECT_EQ(layout.header.Gpt.DiskId.Data4[7], 0x00);
    EXPECT_EQ(layout.header.Gpt.MaxPartitionCount, 128u);
    EXPECT_EQ(static_cast<std::uint64_t>(layout.header.Gpt.StartingUsableOffset.QuadPart),
              listing["firstlba"].get<std::uint64_t>() * sectorSize);
    // The last usable block is itself usable, hence the + 1.
    EXPECT_EQ(static_cast<std::uint64_t>(layout.header.Gpt.UsableLength.QuadPart),
              (listing["lastlba"].get<std::uint64_t>() - listing["firstlba"].get<std::uint64_t>() + 1) * sectorSize);
    const nlohmann::json& partitions = listing["partitions"];
    // Unlike an MBR layout, this one leaves empty slots out: 3 entries, though the table has room
    // for 128.
    ASSERT_EQ(layout.entries.size(), partitions.size());
    for (std::size_t i = 0; i < partitions.size(); ++i) {
      const PARTITION_INFORMATION_EX& entry = layout.entries[i];
      const nlohmann::json& partition = partitions[i];
      SCOPED_TRACE(partition.dump());
      EXPECT_EQ(entry.PartitionStyle, PARTITION_STYLE_GPT);
      EXPECT_EQ(entry.PartitionNumber, i + 1);
      EXPECT_EQ(static_cast<std::uint64_t>(entry.StartingOffset.QuadPart),
                partition["start"].get<std::uint64_t>() * sectorSize);
      EXPECT_EQ(static_cast<std::uint64_t>(entry.PartitionLength.QuadPart),
                partition["size"].get<std::uint64_t>() * sectorSize);
      char uuid[40];
      const GUID& id = entry.Gpt.PartitionId;
      // The first three fields print as numbers and the last eight bytes one by one, which gives
      // the upper-case form sfdisk writes. The 36 characters and the final zero fit in the 40
      // bytes.
      std::snprintf(uuid, sizeof(uuid), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                    static_cast<unsigned>(id.Data1), id.Data2,
                    id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
                    id.Data4[6], id.Data4[7]);
      EXPECT_EQ(uuid, partition["uuid"].get<std::string>());
      // The name ends at its first zero or, when it fills the field, at the field's end, so no
      // terminator is assumed. Each unit is narrowed to a char, which suits only ASCII names such
      // as these.
      std::string name(std::begin(entry.Gpt.Name), std::find(std::begin(entry.Gpt.Name), std::end(entry.Gpt.Name), 0));
      EXPECT_EQ(name, partition.value("name", ""));
      // For the second partition, bits 60 and 63 make 0x9000000000000000.
      EXPECT_EQ(entry.Gpt.Attributes, quarn_test::sfdiskAttributeBits(partition.value("attrs", "")));
    }
    // The start of the type GUID of an EFI system partition, which sgdisk abbreviates as EF00.
    EXPECT_EQ(layout.entries[0].Gpt.PartitionType.Data1, 0xC12A7328u);
  }
}

// A whole-disk file system keeps 0x55 0xAA at byte 510 and empty slots, of which the kernel makes no partition:
// no table. A blank disk has none either.
TEST(HostLayout, DiskWithoutATableIsRaw) {
  struct Row {
    const char* tool;
    const char* command;
  };
  // The last row runs a command that ignores its argument, so its image stays all zero: the blank
  // disk.
  const Row rows[] = {{"mkfs.exfat", "mkfs.exfat"}, {"mkfs.fat", "mkfs.fat -F 32"}, {"mkntfs", "mkntfs -q -F -Q"},
                      {"true", "true"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    // A missing tool leaves out its own row only; the others still run.
    if (!quarn_test::hasTool(row.tool)) {
      continue;
    }
    quarn_test::TempDirectory scratch;
    std::string image = scratch.getFilePath("volume.img");
    quarn_test::makeSparseFile(image, 64ull << 20);
    quarn_test::runCommand(std::string(row.command) + " '" + image + "' > /dev/null");
    Layout layout = driveLayoutOf(image);
    EXPECT_EQ(layout.header.PartitionStyle, static_cast<DWORD>(PARTITION_STYLE_RAW));
    EXPECT_EQ(layout.header.PartitionCount, 0u);
    // With no partitions the answer is the header alone.
    EXPECT_EQ(layout.bytesReturned, kHeaderBytes);
  }
}

TEST(HostLayout, BufferThatCannotHoldTheWholeLayoutIsRefused) {
  QUARN_REQUIRE_TOOL("sfdisk");
  quarn_test::TempDirectory scratch;
  std::string image = makeImage(scratch, kExtendedScript);
  OpenedHandle disk(wide(image), GENERIC_READ);
  // The header and all 16 slots. One byte less must be refused as a whole, not answered with fewer
  // entries, and the exact size must do, on the same handle after the refusal.
  const DWORD needed = static_cast<DWORD>(kHeaderBytes + 16 * sizeof(PARTITION_INFORMATION_EX));
  std::vector<unsigned char> buffer(needed);
  DWORD bytesReturned = 0;
  EXPECT_FALSE(DeviceIoControl(disk.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), needed - 1,
                               &bytesReturned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(DeviceIoControl(disk.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), needed,
                              &bytesReturned, nullptr));
  EXPECT_EQ(bytesReturned, needed);
}

}  // namespace
