// CVolumeInfoReader on simulated volumes: NTFS from the volume information alone, FAT and exFAT from boot sectors
// made by mkfs, the refused file system names, and a load that fails and is tried again.
#include "filesystems/header_test_support.h"
#include "support/simulated_layout.h"
#include "support/tool_image.h"
#include "support/wide_string.h"

#include <quarn/filesystems.h>

#include <tavo/errors.h>

#include <winapi/sim.h>
#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarn_test {
namespace {

using quarn::CVolumeInfoReader;
using quarn_winapi::sim::ScopedVolume;
using quarn_winapi::sim::Volume;

constexpr unsigned kSeed = 77;
constexpr std::uint64_t kMiB = 1024 * 1024;

// An NTFS volume whose device cannot be read: its answers must come from the volume information alone.
Volume ntfsVolume(DWORD sectorsPerCluster, DWORD bytesPerSector, ULONGLONG totalBytes) {
  Volume volume = simulatedVolume(kSeed, {});
  volume.sectorsPerCluster = sectorsPerCluster;
  volume.bytesPerSector = bytesPerSector;
  volume.totalBytes = totalBytes;
  volume.device.faults = {quarn_winapi::sim::Fault::onRead(ERROR_READ_FAULT)};
  return volume;
}

TEST(VolumeInfoReader, AnswersNTFSFromTheVolumeInformation) {
  struct Case {
    ULONGLONG totalBytes;
    std::int64_t clusters;
  };
  // A total that is not a multiple of the cluster size rounds down.
  for (const Case& c : {Case{10737418240ull, 2621440}, Case{10737418240ull + 4095, 2621440}}) {
    SCOPED_TRACE(c.totalBytes);
    ScopedVolume volume(ntfsVolume(8, 512, c.totalBytes));
    CVolumeInfoReader reader(volumePointer(kSeed));
    EXPECT_EQ(reader.getClusterSizeBytes(), 4096);
    EXPECT_EQ(reader.getSectorSizeBytes(), 512);
    EXPECT_EQ(reader.getTotalClusterCount(), c.clusters);
    EXPECT_EQ(reader.getFirstClusterOffsetBytes(), 0);
    EXPECT_EQ(reader.getFirstClusterNumber(), 0);
  }
}

TEST(VolumeInfoReader, RefusesAnNTFSClusterSizeOfZero) {
  ScopedVolume volume(ntfsVolume(0, 512, 10737418240ull));
  CVolumeInfoReader reader(volumePointer(kSeed));
  EXPECT_THROW(reader.getTotalClusterCount(), tavo::CError);
}

struct ToolVolume {
  const char* name;
  const char* reportedFileSystem;
  std::string command;
  std::uint64_t imageBytes;
  // What the boot sector says, loaded straight from its bytes.
  std::function<quarn::IFileSystemHeader*(const Bytes&)> loadDirectly;
};

template <class Header>
quarn::IFileSystemHeader* loadedHeader(const Bytes& bytes) {
  Header* header = new Header();
  loadInto(*header, bytes);
  return header;
}

// A volume made by mkfs answers as its boot sector says, read from the volume's first byte.
TEST(VolumeInfoReader, AnswersFATAndExFATFromTheBootSector) {
  const ToolVolume cases[] = {
      {"FAT12 reported as FAT", "FAT", "mkfs.fat -F 12", 8 * kMiB, loadedHeader<quarn::CFATHeader>},
      {"FAT16", "FAT16", "mkfs.fat -F 16 -s 4", 32 * kMiB, loadedHeader<quarn::CFATHeader>},
      {"FAT32", "FAT32", "mkfs.fat -F 32 -s 1", 40 * kMiB, loadedHeader<quarn::CFATHeader>},
      {"exFAT", "exFAT", "mkfs.exfat -c 32K", 64 * kMiB, loadedHeader<quarn::CExFATHeader>},
  };
  for (const ToolVolume& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tool = c.command.substr(0, c.command.find(' '));
    QUARN_REQUIRE_TOOL(tool);
    TempDirectory directory;
    std::string image = directory.getFilePath("volume.img");
    makeSparseFile(image, c.imageBytes);
    runCommand(c.command + " '" + image + "' >/dev/null");
    Bytes start = readFileStart(image, 64 * 1024);
    Volume volume = simulatedVolume(kSeed, {}, quarn_test::wideString(tavo::String(c.reportedFileSystem)));
    volume.device.image = start;
    ScopedVolume registered(volume);
    tavo::P<quarn::IFileSystemHeader> expected(c.loadDirectly(start));

    CVolumeInfoReader reader(volumePointer(kSeed));
    EXPECT_EQ(reader.getClusterSizeBytes(), expected->getClusterSizeBytes());
    EXPECT_EQ(reader.getSectorSizeBytes(), expected->getSectorSizeBytes());
    EXPECT_EQ(reader.getTotalClusterCount(), expected->getTotalClusterCount());
    EXPECT_EQ(reader.getFirstClusterOffsetBytes(), expected->getFirstClusterOffsetBytes());
    EXPECT_EQ(reader.getFirstClusterNumber(), expected->getFirstClusterNumber());
    EXPECT_GT(reader.getTotalClusterCount(), 0);
  }
}

TEST(VolumeInfoReader, RefusesOtherFileSystemNamesEveryTime) {
  for (const WCHAR* name :
       {WINAPI_TEXT("ReFS"), WINAPI_TEXT("ntfs"), WINAPI_TEXT("FAT12"), WINAPI_TEXT("EXFAT"), WINAPI_TEXT("")}) {
    std::string text = quarn_test::stringOf(name).toUTF8();
    SCOPED_TRACE(text);
    ScopedVolume volume(simulatedVolume(kSeed, {}, name));
    CVolumeInfoReader reader(volumePointer(kSeed));
    for (int attempt = 0; attempt < 2; ++attempt) {
      expectPlainError([&] { reader.getClusterSizeBytes(); },
                       "Cannot load filesystem header. Unsupported filesystem: '" + text + "'.");
    }
  }
}

// A rejected boot sector leaves the reader without a header: the next question reads the volume again, and once
// a load succeeds the volume is not asked again.
TEST(VolumeInfoReader, LoadsAgainAfterAFailedLoadAndNeverAfterASuccess) {
  QUARN_REQUIRE_TOOL("mkfs.fat");
  Volume zeros = simulatedVolume(kSeed, {}, WINAPI_TEXT("FAT32"));
  ScopedVolume registered(zeros);
  CVolumeInfoReader reader(volumePointer(kSeed));
  EXPECT_THROW(reader.getSectorSizeBytes(), tavo::CError);
  EXPECT_THROW(reader.getSectorSizeBytes(), tavo::CError);

  TempDirectory directory;
  std::string image = directory.getFilePath("volume.img");
  makeSparseFile(image, 40 * kMiB);
  runCommand("mkfs.fat -F 32 -s 1 -S 1024 '" + image + "' >/dev/null");
  Volume formatted = zeros;
  formatted.device.image = readFileStart(image, 64 * 1024);
  quarn_winapi::sim::registerVolume(formatted);
  EXPECT_EQ(reader.getSectorSizeBytes(), 1024);

  Volume unreadable = formatted;
  unreadable.fileSystem = WINAPI_TEXT("ReFS");
  unreadable.device.faults = {quarn_winapi::sim::Fault::onOpen(ERROR_ACCESS_DENIED)};
  quarn_winapi::sim::registerVolume(unreadable);
  EXPECT_EQ(reader.getSectorSizeBytes(), 1024);
  EXPECT_EQ(reader.getClusterSizeBytes(), 1024);
  CVolumeInfoReader copy(reader);
  EXPECT_EQ(copy.getClusterSizeBytes(), 1024);
  // A move copies too: the reader moved from still answers from the shared header.
  CVolumeInfoReader moved(std::move(copy));
  EXPECT_EQ(moved.getClusterSizeBytes(), 1024);
  EXPECT_EQ(copy.getClusterSizeBytes(), 1024);
}

// The move copies the volume pointer, which allocates: a noexcept move would turn a failed allocation into
// std::terminate.
static_assert(!std::is_nothrow_move_constructible<CVolumeInfoReader>::value, "a copying move may throw");
static_assert(!std::is_nothrow_move_assignable<CVolumeInfoReader>::value, "a copying move may throw");

TEST(VolumeInfoReader, ConstructorPassesOnAnEmptyVolumePointer) {
  EXPECT_THROW(CVolumeInfoReader{tavo::CVolumePointer()}, tavo::CInvalidArgError);
}

}  // namespace
}  // namespace quarn_test
