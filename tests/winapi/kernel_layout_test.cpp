// The host's drive layout against the Linux kernel's own partitions: crafted MBR and GPT images, made by sfdisk
// and sgdisk and patched where no tool writes the damage, each read as an image file and compared with the
// partitions the kernel makes of it on a loop device (sysfs), and with partx where partx follows the kernel.
#include "support/host_files.h"
#include "support/loop_device.h"
#include "support/sector_builder.h"
#include "support/tool_image.h"
#include "winapi/winapi_test_support.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using winapi_test::OpenedHandle;
using winapi_test::driveLayoutOf;
using winapi_test::wide;

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kImageBytes = 64ull << 20;

// A partition as the kernel names it: its number, first sector and sector count, in 512-byte sectors.
struct Place {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
};
using Partitions = std::map<unsigned, Place>;

// "number:start+size" for each partition, in number order.
std::string text(const Partitions& partitions) {
  std::string line;
  for (const auto& [number, place] : partitions) {
    line += std::to_string(number) + ":" + std::to_string(place.start) + "+" + std::to_string(place.size) + " ";
  }
  return line;
}

using HostLayout = winapi_test::DriveLayout;

bool isExtended(const PARTITION_INFORMATION_EX& entry) {
  BYTE type = entry.Mbr.PartitionType;
  return entry.PartitionStyle == PARTITION_STYLE_MBR && (type == 0x05 || type == 0x0F || type == 0x85);
}

// The numbered entries of the layout; an extended partition by its start alone, since the kernel's node of it is
// 1 KiB and the layout keeps its whole length.
Partitions numberedEntriesOf(const HostLayout& layout) {
  Partitions partitions;
  for (const PARTITION_INFORMATION_EX& entry : layout.entries) {
    if (entry.PartitionNumber != 0) {
      std::uint64_t size = isExtended(entry) ? 0 : static_cast<std::uint64_t>(entry.PartitionLength.QuadPart) / kSector;
      partitions[entry.PartitionNumber] = {static_cast<std::uint64_t>(entry.StartingOffset.QuadPart) / kSector, size};
    }
  }
  return partitions;
}

std::uint64_t sysfsNumber(const std::string& path) {
  std::ifstream file(path);
  std::uint64_t value = 0;
  file >> value;
  return value;
}

// The partitions the kernel made of the loop device, from sysfs; extended ones (a 2-sector node) by start alone.
Partitions kernelPartitionsOf(const quarn_test::LoopDevice& loop) {
  std::string name = loop.getPath().substr(loop.getPath().rfind('/') + 1);
  std::string directory = "/sys/block/" + name;
  Partitions partitions;
  std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(directory.c_str()), ::closedir);
  while (const dirent* entry = entries ? ::readdir(entries.get()) : nullptr) {
    std::string child = entry->d_name;
    if (child.rfind(name + "p", 0) != 0) {
      continue;
    }
    std::string base = directory + "/" + child;
    std::uint64_t size = sysfsNumber(base + "/size");
    partitions[static_cast<unsigned>(sysfsNumber(base + "/partition"))] = {sysfsNumber(base + "/start"),
                                                                           size == 2 ? 0 : size};
  }
  return partitions;
}

// partx's listing of the image: NR START SECTORS.
Partitions partxPartitionsOf(const std::string& image, const HostLayout& layout) {
  quarn_test::CommandResult result =
      quarn_test::runCommandResult("partx --show --noheadings -o NR,START,SECTORS '" + image + "'");
  Partitions partitions;
  std::istringstream lines(result.output);
  unsigned number = 0;
  Place place;
  while (lines >> number >> place.start >> place.size) {
    partitions[number] = place;
  }
  // partx gives an extended partition its whole length; the comparison takes its start alone.
  for (const PARTITION_INFORMATION_EX& entry : layout.entries) {
    if (entry.PartitionNumber != 0 && isExtended(entry) && partitions.count(entry.PartitionNumber) != 0) {
      partitions[entry.PartitionNumber].size = 0;
    }
  }
  return partitions;
}

void patch(const std::string& path, std::uint64_t offset, const std::vector<unsigned char>& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> le32(std::uint32_t value) {
  return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// The byte offset of slot index of the table sector at sector.
std::uint64_t slotAt(std::uint64_t sector, unsigned index) { return sector * kSector + 446 + 16 * index; }

// A primary partition, then an extended partition (8192, 32768 sectors) of the given type whose three logical
// drives start at 10240, 16384 and 22528: sfdisk puts their records 2048 sectors before each but the first, which
// stands at the extended partition's start.
std::string extendedScript(const char* type) {
  return std::string("label: dos\nlabel-id: 0x1234abcd\nstart=2048, size=4096, type=83\nstart=8192, size=32768, type=") +
         type + "\nstart=10240, size=4096, type=83\nstart=16384, size=4096, type=7\nstart=22528, size=8192, type=83\n";
}
constexpr std::uint64_t kRecords[] = {8192, 14336, 20480};

struct Row {
  const char* name;
  std::string script;
  // Damage written after the tools: the image's path.
  std::function<void(const std::string&)> damage;
  // Whether partx lists what the kernel makes.
  bool partxFollows;
};

void makeImage(const std::string& image, const Row& row) {
  quarn_test::makeSparseFile(image, kImageBytes);
  if (!row.script.empty()) {
    quarn_test::runCommand("printf '" + row.script + "' | sfdisk --quiet --no-reread '" + image + "' > /dev/null");
  }
  if (row.damage) {
    row.damage(image);
  }
}

// A second extended partition (0x0F at 40960) with one logical drive, written by sfdisk on a scratch image and
// copied in: its slot into slot 3 of the MBR, its record and logical area to the same place.
void addSecondExtended(const std::string& image) {
  std::string other = image + ".second";
  quarn_test::makeSparseFile(other, kImageBytes);
  quarn_test::runCommand("printf 'label: dos\\nstart=40960, size=8192, type=f\\nstart=43008, size=2048, type=83\\n' | "
                         "sfdisk --quiet --no-reread '" + other + "' > /dev/null");
  quarn_test::runCommand("dd if='" + other + "' of='" + image +
                         "' bs=512 skip=40960 seek=40960 count=8192 conv=notrunc,sparse status=none");
  std::vector<unsigned char> slot = quarn_test::readFileStart(other, 512);
  patch(image, slotAt(0, 2), std::vector<unsigned char>(slot.begin() + 446, slot.begin() + 462));
}

std::vector<Row> rows() {
  std::string ext = extendedScript("f");
  return {
      {"three logical drives", ext, nullptr, true},
      {"status byte 0x7F", ext, [](const std::string& image) { patch(image, slotAt(0, 0), {0x7F}); }, true},
      {"extended 0x85 with three logical drives", extendedScript("85"), nullptr, true},
      {"logical drive of size 0", ext,
       [](const std::string& image) { patch(image, slotAt(kRecords[1], 0) + 12, le32(0)); }, true},
      {"type-0 primary with a size", ext, [](const std::string& image) { patch(image, slotAt(0, 0) + 4, {0}); },
       true},
      {"link of size 0", ext, [](const std::string& image) { patch(image, slotAt(kRecords[0], 1) + 12, le32(0)); },
       true},
      {"two extended partitions", ext, addSecondExtended, true},
      {"container nested in the extended partition", ext,
       [](const std::string& image) {
         patch(image, slotAt(0, 2), {0, 0xFE, 0xFF, 0xFF, 0x05, 0xFE, 0xFF, 0xFF});
         patch(image, slotAt(0, 2) + 8, le32(static_cast<std::uint32_t>(kRecords[1])));
         patch(image, slotAt(0, 2) + 12, le32(static_cast<std::uint32_t>(8192 + 32768 - kRecords[1])));
       },
       false},
      {"link back to the first record", ext,
       [](const std::string& image) {
         patch(image, slotAt(kRecords[2], 1), {0, 0xFE, 0xFF, 0xFF, 0x05, 0xFE, 0xFF, 0xFF});
         patch(image, slotAt(kRecords[2], 1) + 8, le32(0));
         patch(image, slotAt(kRecords[2], 1) + 12, le32(4096));
       },
       false},
      {"link past the disk", ext,
       [](const std::string& image) {
         patch(image, slotAt(kRecords[2], 1), {0, 0xFE, 0xFF, 0xFF, 0x05, 0xFE, 0xFF, 0xFF});
         patch(image, slotAt(kRecords[2], 1) + 8, le32(0x7FFFFFFF));
         patch(image, slotAt(kRecords[2], 1) + 12, le32(4096));
       },
       true},
      {"partition past the disk's end", "label: dos\nstart=2048, size=4096, type=83\nstart=8192, size=4096, type=83\n",
       [](const std::string& image) {
         patch(image, slotAt(0, 0) + 12, le32(200000));
         patch(image, slotAt(0, 1) + 8, le32(150000));
       },
       false},
      {"GPT with 8192 entries, partitions 1, 5 and 9", "",
       [](const std::string& image) {
         quarn_test::runCommand("sgdisk -S 8192 -n 1:0:+4M -n 5:0:+4M -n 9:0:+4M '" + image + "' > /dev/null");
       },
       true},
      {"GPT whose primary header is damaged", "",
       [](const std::string& image) {
         quarn_test::runCommand("sgdisk -n 1:0:+4M -n 2:0:+4M '" + image + "' > /dev/null");
         patch(image, kSector + 24, {9});
       },
       false},
  };
}

void writeImage(const std::string& path, const tavo::TBuffer<unsigned char>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.getData()), static_cast<std::streamsize>(bytes.getUsed()));
}

// A valid GPT whose array holds 16384 used entries: the kernel numbers the first 255 and no more.
void writeFullGpt(const std::string& image) {
  quarn_test::GptDisk disk;
  disk.entryCount = 16384;
  disk.lengthBlocks = 32768;
  for (std::uint64_t i = 0; i < disk.entryCount; ++i) {
    disk.entries.push_back(quarn_test::usedGptEntry(8200 + i, 8200 + i, u"", static_cast<unsigned>(i + 1)));
  }
  writeImage(image, disk.image());
}

// The rows with images that no tool writes whole.
std::vector<Row> builtRows() {
  return {{"GPT with 16384 used entries", "", writeFullGpt, false}};
}

// Whether the kernel here parses MBR tables at all: a kernel built without its partition parsers makes no
// partitions of any image.
bool kernelParsesTables(std::string& reason) {
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("probe.img");
  makeImage(image, rows().front());
  quarn_test::LoopDevice loop(image, 0, true);
  if (!loop.isAttached()) {
    reason = loop.getSkipReason();
    return false;
  }
  reason = "the kernel here makes no partitions of an MBR image (built without its partition parsers)";
  return !kernelPartitionsOf(loop).empty();
}

// partx follows the kernel's rules on these images; where it does not, the row says so.
TEST(KernelLayout, ImagesAgreeWithPartx) {
  QUARN_REQUIRE_TOOL("sfdisk");
  QUARN_REQUIRE_TOOL("sgdisk");
  QUARN_REQUIRE_TOOL("partx");
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    quarn_test::TempDirectory scratch;
    std::string image = scratch.getFilePath("disk.img");
    makeImage(image, row);
    HostLayout layout = driveLayoutOf(image);
    if (row.partxFollows) {
      EXPECT_EQ(text(numberedEntriesOf(layout)), text(partxPartitionsOf(image, layout)));
    }
  }
}

// The rows where partx does not follow the kernel, as the kernel's rules number them.
TEST(KernelLayout, ImagesWherePartxDiffersFollowTheKernelsRules) {
  QUARN_REQUIRE_TOOL("sfdisk");
  QUARN_REQUIRE_TOOL("sgdisk");
  std::string logicalLoop = "1:2048+4096 2:8192+0 ";
  for (unsigned number = 5; number < 256; ++number) {
    const char* places[] = {"10240+4096", "16384+4096", "22528+8192"};
    logicalLoop += std::to_string(number) + ":" + places[(number - 5) % 3] + " ";
  }
  const std::map<std::string, std::string> expected = {
      // A second chain from the nested container's record: its logical drive again, as partition 8.
      {"container nested in the extended partition",
       "1:2048+4096 2:8192+0 3:14336+0 5:10240+4096 6:16384+4096 7:22528+8192 8:16384+4096 "},
      // The loop is followed until the kernel's 255 partitions are numbered.
      {"link back to the first record", logicalLoop},
      // Partition 2 starts past the end and makes none; partition 1 is cut at the end.
      {"partition past the disk's end", "1:2048+129024 "},
      // Without its primary header the kernel takes no GPT, and the protective MBR is no MBR.
      {"GPT whose primary header is damaged", ""},
  };
  std::string full;
  for (unsigned number = 1; number < 256; ++number) {
    full += std::to_string(number) + ":" + std::to_string(8199 + number) + "+1 ";
  }
  for (const Row& row : rows()) {
    if (expected.count(row.name) == 0) {
      continue;
    }
    SCOPED_TRACE(row.name);
    quarn_test::TempDirectory scratch;
    std::string image = scratch.getFilePath("disk.img");
    makeImage(image, row);
    EXPECT_EQ(text(numberedEntriesOf(driveLayoutOf(image))), expected.at(row.name));
  }
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  writeFullGpt(image);
  HostLayout layout = driveLayoutOf(image);
  EXPECT_EQ(layout.header.PartitionStyle, static_cast<DWORD>(PARTITION_STYLE_GPT));
  EXPECT_EQ(text(numberedEntriesOf(layout)), full);
}

// Where the kernel here parses tables, every row as a file agrees with the partitions it makes on a loop device,
// and the loop device's own layout with both.
TEST(KernelLayout, ImagesAgreeWithTheKernelsOwnPartitions) {
  QUARN_REQUIRE_TOOL("sfdisk");
  QUARN_REQUIRE_TOOL("sgdisk");
  std::string reason;
  if (!kernelParsesTables(reason)) {
    GTEST_SKIP() << reason;
  }
  std::vector<Row> all = rows();
  for (const Row& row : builtRows()) {
    all.push_back(row);
  }
  for (const Row& row : all) {
    SCOPED_TRACE(row.name);
    quarn_test::TempDirectory scratch;
    std::string image = scratch.getFilePath("disk.img");
    makeImage(image, row);
    HostLayout layout = driveLayoutOf(image);
    quarn_test::LoopDevice loop(image, 0, true);
    ASSERT_TRUE(loop.isAttached()) << loop.getSkipReason();
    EXPECT_EQ(text(numberedEntriesOf(layout)), text(kernelPartitionsOf(loop)));
    HostLayout onDevice = driveLayoutOf(loop.getPath());
    EXPECT_EQ(text(numberedEntriesOf(onDevice)), text(numberedEntriesOf(layout)));
  }
}

// The partitions the kernel has of a block device stand over the table: partition 6 moved, 7 deleted and 9
// added behind the table's back (BLKPG, as partx and addpart do it) are what the layout shows, 6 still with the
// table's type and 9 with none.
TEST(KernelLayout, KernelPartitionsOfABlockDeviceStand) {
  QUARN_REQUIRE_TOOL("sfdisk");
  QUARN_REQUIRE_TOOL("partx");
  QUARN_REQUIRE_TOOL("addpart");
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("disk.img");
  makeImage(image, rows().front());
  quarn_test::LoopDevice loop(image, 0, true);
  QUARN_REQUIRE_LOOP_DEVICE(loop);
  const std::string device = "'" + loop.getPath() + "'";
  quarn_test::runCommand("partx --add " + device + " 2>/dev/null || partx --update " + device);
  quarn_test::runCommand("delpart " + device + " 6 && delpart " + device + " 7 && addpart " + device +
                         " 6 18432 2048 && addpart " + device + " 9 60000 100");
  HostLayout layout = driveLayoutOf(loop.getPath());
  ASSERT_EQ(layout.header.PartitionStyle, static_cast<DWORD>(PARTITION_STYLE_MBR));
  EXPECT_EQ(text(numberedEntriesOf(layout)), "1:2048+4096 2:8192+0 5:10240+4096 6:18432+2048 9:60000+100 ");
  EXPECT_EQ(layout.entries.size() % 4, 0u);
  for (const PARTITION_INFORMATION_EX& entry : layout.entries) {
    if (entry.PartitionNumber == 6) {
      EXPECT_EQ(entry.Mbr.PartitionType, 0x07);
    } else if (entry.PartitionNumber == 9) {
      EXPECT_EQ(entry.Mbr.PartitionType, 0);
    }
  }
}

// A CRC-valid header over a sparse 4 GiB file declares an entry array of 2 GiB: the kernel refuses an array beyond
// what it allocates before reading any of it, so the disk has no GPT (and its protective MBR is no MBR). The answer
// comes within a memory bound far below the array's size, where the build lets a bound be set.
TEST(KernelLayout, HostileEntryArrayIsRefusedUnread) {
  quarn_test::TempDirectory scratch;
  std::string image = scratch.getFilePath("sparse.img");
  quarn_test::GptDisk disk;
  disk.entries = {quarn_test::usedGptEntry(40, 1000, u"data")};
  disk.editPrimary = [](quarn_test::GptHeaderFields& header) { header.entryCount = 16u << 20; };
  writeImage(image, disk.image());
  std::filesystem::resize_file(image, 4ull << 30);

  EXPECT_TRUE(quarn_test::passesWithinMemoryBound(
      [&] {
        // A failing call (out of memory within the bound) is a failure too, not an empty layout.
        OpenedHandle handle(wide(image), GENERIC_READ);
        DRIVE_LAYOUT_INFORMATION_EX header{};
        DWORD bytesReturned = 0;
        bool answered = DeviceIoControl(handle.get(), IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, &header,
                                        sizeof header, &bytesReturned, nullptr) != FALSE;
        return answered && header.PartitionStyle == PARTITION_STYLE_RAW && header.PartitionCount == 0;
      },
      512ull << 20));
}

}  // namespace
