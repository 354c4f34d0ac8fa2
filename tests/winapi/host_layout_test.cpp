// IOCTL_DISK_GET_DRIVE_LAYOUT_EX on host images and loop devices, compared with sfdisk's own listing: an MBR with
// an extended partition and three logical drives, a GPT with names and attributes, disks without a table, and
// EBR chains that loop or leave the extended partition.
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
using winapi_test::wide;

constexpr std::size_t kHeaderBytes = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);

struct Layout {
  DRIVE_LAYOUT_INFORMATION_EX header{};
  std::vector<PARTITION_INFORMATION_EX> entries;
  DWORD bytesReturned = 0;
};

// The layout of the disk at path; fails the test when the call fails.
Layout layoutOf(const std::string& path, DWORD flags = 0) {
  OpenedHandle disk(wide(path), GENERIC_READ, OPEN_EXISTING, flags);
  EXPECT_TRUE(disk.isOpen()) << GetLastError();
  std::vector<unsigned char> buffer(1 << 20);
  Layout layout;
  if (!DeviceIoControl(disk.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &layout.bytesReturned, nullptr)) {
    ADD_FAILURE() << "IOCTL_DISK_GET_DRIVE_LAYOUT_EX failed with " << GetLastError();
    return layout;
  }
  std::memcpy(&layout.header, buffer.data(), kHeaderBytes);
  layout.entries.resize(layout.header.PartitionCount);
  if (!layout.entries.empty()) {
    std::memcpy(layout.entries.data(), buffer.data() + kHeaderBytes,
                layout.entries.size() * sizeof(PARTITION_INFORMATION_EX));
  }
  return layout;
}

std::uint64_t hexNumber(const std::string& text) { return std::stoull(text, nullptr, 16); }

void patchFile(const std::string& path, std::uint64_t offset, const std::vector<unsigned char>& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The negated sum of the MBR's 128 little-endian words.
DWORD checkSumOf(const std::vector<unsigned char>& sector) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 512; i += 4) {
    sum += std::uint32_t{sector[i]} | (std::uint32_t{sector[i + 1]} << 8) | (std::uint32_t{sector[i + 2]} << 16) |
           (std::uint32_t{sector[i + 3]} << 24);
  }
  return 0u - sum;
}

const char kExtendedScript[] =
    "label: dos\nlabel-id: 0x1234abcd\n"
    "start=2048, size=4096, type=c, bootable\n"
    "start=8192, size=32768, type=f\n"
    "start=10240, size=4096, type=83\n"
    "start=16384, size=4096, type=7\n"
    "start=22528, size=8192, type=83\n";

std::string makeImage(const quarn_test::TempDirectory& scratch, const std::string& script) {
  std::string path = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(path, 64ull << 20);
  quarn_test::runCommand("printf '" + script + "' | sfdisk --quiet --no-reread '" + path + "'");
  return path;
}

// The layout's MBR entries against sfdisk: its partitions in order as the numbered entries, the extended
// partition in its slot, each EBR's link at the next logical drive's record, four entries per sector.
void expectExtendedLayout(const Layout& layout, const nlohmann::json& listing, const std::string& imagePath) {
  ASSERT_EQ(layout.header.PartitionStyle, static_cast<DWORD>(PARTITION_STYLE_MBR));
  ASSERT_EQ(layout.header.PartitionCount, 16u);
  EXPECT_EQ(layout.bytesReturned, kHeaderBytes + 16 * sizeof(PARTITION_INFORMATION_EX));
  EXPECT_EQ(layout.header.Mbr.Signature, hexNumber(listing["id"].get<std::string>()));
  EXPECT_EQ(layout.header.Mbr.CheckSum, checkSumOf(quarn_test::readFileStart(imagePath, 512)));
  std::vector<const PARTITION_INFORMATION_EX*> numbered;
  for (const PARTITION_INFORMATION_EX& entry : layout.entries) {
    if (entry.PartitionNumber != 0) {
      numbered.push_back(&entry);
    }
  }
  const nlohmann::json& partitions = listing["partitions"];
  // sfdisk lists the extended partition among the primaries; Windows gives it no number.
  ASSERT_EQ(numbered.size() + 1, partitions.size());
  std::size_t next = 0;
  for (const nlohmann::json& partition : partitions) {
    std::uint64_t type = hexNumber(partition["type"].get<std::string>());
    std::uint64_t start = partition["start"].get<std::uint64_t>() * 512;
    std::uint64_t size = partition["size"].get<std::uint64_t>() * 512;
    if (type == 0x0F) {
      EXPECT_EQ(layout.entries[1].Mbr.PartitionType, 0x0F);
      EXPECT_EQ(static_cast<std::uint64_t>(layout.entries[1].StartingOffset.QuadPart), start);
      EXPECT_EQ(static_cast<std::uint64_t>(layout.entries[1].PartitionLength.QuadPart), size);
      continue;
    }
    SCOPED_TRACE(partition.dump());
    const PARTITION_INFORMATION_EX& entry = *numbered[next];
    EXPECT_EQ(entry.PartitionNumber, next + 1);
    EXPECT_EQ(entry.Mbr.PartitionType, type);
    EXPECT_EQ(static_cast<std::uint64_t>(entry.StartingOffset.QuadPart), start);
    EXPECT_EQ(static_cast<std::uint64_t>(entry.PartitionLength.QuadPart), size);
    EXPECT_EQ(entry.Mbr.BootIndicator, partition.value("bootable", false) ? 1 : 0);
    EXPECT_EQ(entry.Mbr.RecognizedPartition, type == 0x0C || type == 0x07 ? 1 : 0);
    ++next;
  }
  // Entries 4, 8, 12: the logical drives, each at its record plus the start written there (HiddenSectors).
  for (std::size_t record = 1; record < 3; ++record) {
    const PARTITION_INFORMATION_EX& link = layout.entries[4 * record + 1];
    const PARTITION_INFORMATION_EX& nextLogical = layout.entries[4 * (record + 1)];
    EXPECT_EQ(link.Mbr.PartitionType, 0x05);
    EXPECT_EQ(link.PartitionNumber, 0u);
    EXPECT_EQ(link.StartingOffset.QuadPart,
              nextLogical.StartingOffset.QuadPart - LONGLONG{512} * nextLogical.Mbr.HiddenSectors);
  }
  EXPECT_EQ(layout.entries[13].Mbr.PartitionType, 0);
  EXPECT_EQ(layout.entries[15].StartingOffset.QuadPart, 0);
}

TEST(HostLayout, ImageWithThreeLogicalDrivesHasFourEntriesPerSector) {
  quarn_test::TempDirectory scratch;
  std::string image = makeImage(scratch, kExtendedScript);
  expectExtendedLayout(layoutOf(image), quarn_test::sfdiskListing(image), image);
}

TEST(HostLayout, LoopDeviceWithThreeLogicalDrivesReadUnbuffered) {
  quarn_test::TempDirectory scratch;
  std::string image = makeImage(scratch, kExtendedScript);
  quarn_test::LoopDevice loop(image);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  expectExtendedLayout(layoutOf(loop.getPhysicalDrivePath(), FILE_FLAG_NO_BUFFERING),
                       quarn_test::sfdiskListing(image), image);
}

// The last record's link slot rewritten: the walk ends where it meets a record again or leaves the extended
// partition, with the three records it read.
TEST(HostLayout, ExtendedBootRecordChainEndsAtLoopsAndStraysBounded) {
  struct Row {
    const char* name;
    std::uint32_t linkStart;
  };
  const Row rows[] = {{"back to the first record", 0}, {"back to the second record", 10240 - 1 - 8192},
                      {"past the extended partition", 40000}, {"past the disk", 0x7FFFFFFF}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    quarn_test::TempDirectory scratch;
    std::string image = makeImage(scratch, kExtendedScript);
    Layout before = layoutOf(image);
    ASSERT_EQ(before.entries.size(), 16u);
    std::uint64_t lastRecord =
        static_cast<std::uint64_t>(before.entries[12].StartingOffset.QuadPart) - 512ull * before.entries[12].Mbr.HiddenSectors;
    std::vector<unsigned char> link = {0, 0xFE, 0xFF, 0xFF, 0x05, 0xFE, 0xFF, 0xFF,
                                       static_cast<unsigned char>(row.linkStart),
                                       static_cast<unsigned char>(row.linkStart >> 8),
                                       static_cast<unsigned char>(row.linkStart >> 16),
                                       static_cast<unsigned char>(row.linkStart >> 24), 0, 8, 0, 0};
    patchFile(image, lastRecord + 446 + 16, link);
    Layout after = layoutOf(image);
    ASSERT_EQ(after.entries.size(), 16u);
    EXPECT_EQ(after.entries[13].Mbr.PartitionType, 0x05);
  }
}

TEST(HostLayout, GptEntriesCarryTypeIdNameAndAttributesAsSgdiskWroteThem) {
  QUARN_REQUIRE_TOOL("sgdisk");
  for (unsigned sectorSize : {512u, 4096u}) {
    SCOPED_TRACE(sectorSize);
    quarn_test::TempDirectory scratch;
    std::string image = scratch.getFilePath("disk.img");
    quarn_test::makeSparseFile(image, 64ull << 20);
    std::unique_ptr<quarn_test::LoopDevice> loop;
    std::string device = image;
    if (sectorSize != 512) {
      loop = std::make_unique<quarn_test::LoopDevice>(image, sectorSize);
      QUARN_REQUIRE_LOOP_DEVICE(*loop);
      device = loop->getPath();
    }
    quarn_test::runCommand("sgdisk --disk-guid=11223344-5566-7788-99AA-BBCCDDEEFF00 -n 1:0:+8M -t 1:EF00 "
                           "-c 1:'EFI system' -A 1:set:0 -n 2:0:+16M -t 2:8300 -c 2:'a name of exactly thirty-six "
                           "chars' -A 2:set:60 -A 2:set:63 -n 3:0:0 -t 3:0700 '" + device + "'");
    nlohmann::json listing = quarn_test::sfdiskListing(device);
    Layout layout = layoutOf(loop ? loop->getPhysicalDrivePath() : image);
    ASSERT_EQ(layout.header.PartitionStyle, static_cast<DWORD>(PARTITION_STYLE_GPT));
    EXPECT_EQ(layout.header.Gpt.DiskId.Data1, 0x11223344u);
    EXPECT_EQ(layout.header.Gpt.DiskId.Data4[7], 0x00);
    EXPECT_EQ(layout.header.Gpt.MaxPartitionCount, 128u);
    EXPECT_EQ(static_cast<std::uint64_t>(layout.header.Gpt.StartingUsableOffset.QuadPart),
              listing["firstlba"].get<std::uint64_t>() * sectorSize);
    EXPECT_EQ(static_cast<std::uint64_t>(layout.header.Gpt.UsableLength.QuadPart),
              (listing["lastlba"].get<std::uint64_t>() - listing["firstlba"].get<std::uint64_t>() + 1) * sectorSize);
    const nlohmann::json& partitions = listing["partitions"];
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
      std::snprintf(uuid, sizeof(uuid), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", id.Data1, id.Data2,
                    id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
                    id.Data4[6], id.Data4[7]);
      EXPECT_EQ(uuid, partition["uuid"].get<std::string>());
      std::string name(std::begin(entry.Gpt.Name), std::find(std::begin(entry.Gpt.Name), std::end(entry.Gpt.Name), 0));
      EXPECT_EQ(name, partition.value("name", ""));
      EXPECT_EQ(entry.Gpt.Attributes, quarn_test::sfdiskAttributeBits(partition.value("attrs", "")));
    }
    EXPECT_EQ(layout.entries[0].Gpt.PartitionType.Data1, 0xC12A7328u);
  }
}

// A whole-disk file system keeps 0x55 0xAA at byte 510, and libblkid may call an exFAT one a "dos" table: still no
// table. A blank disk has none either.
TEST(HostLayout, DiskWithoutATableIsRaw) {
  struct Row {
    const char* tool;
    const char* command;
  };
  const Row rows[] = {{"mkfs.exfat", "mkfs.exfat"}, {"mkfs.fat", "mkfs.fat -F 32"}, {"mkntfs", "mkntfs -q -F -Q"},
                      {"true", "true"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    if (!quarn_test::hasTool(row.tool)) {
      continue;
    }
    quarn_test::TempDirectory scratch;
    std::string image = scratch.getFilePath("volume.img");
    quarn_test::makeSparseFile(image, 64ull << 20);
    quarn_test::runCommand(std::string(row.command) + " '" + image + "' > /dev/null");
    Layout layout = layoutOf(image);
    EXPECT_EQ(layout.header.PartitionStyle, static_cast<DWORD>(PARTITION_STYLE_RAW));
    EXPECT_EQ(layout.header.PartitionCount, 0u);
    EXPECT_EQ(layout.bytesReturned, kHeaderBytes);
  }
}

TEST(HostLayout, BufferThatCannotHoldTheWholeLayoutIsRefused) {
  quarn_test::TempDirectory scratch;
  std::string image = makeImage(scratch, kExtendedScript);
  OpenedHandle disk(wide(image), GENERIC_READ);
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
