// What a handle of an image file answers between its open and its first transfer, when the host may answer from
// what the open and the geometry question already learned: the sizes the file had then and the bytes it holds.
#include "support/tool_image.h"
#include "winapi/winapi_test_support.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using winapi_test::kWindowsHost;
using winapi_test::OpenedHandle;
using winapi_test::seekTo;
using winapi_test::wide;

constexpr std::uint64_t kImageBytes = 2u << 20;

// A GPT image as sgdisk writes one: its protective MBR, headers and entries differ sector by sector.
std::string makeGptImage(const quarn_test::TempDirectory& scratch) {
  std::string image = scratch.getFilePath("disk.img");
  quarn_test::makeSparseFile(image, kImageBytes);
  quarn_test::runCommand("sgdisk -n 1:0:0 -t 1:8300 -c 1:'data' '" + image + "'");
  return image;
}

LONGLONG diskSizeOf(HANDLE handle) {
  DISK_GEOMETRY_EX geometry{};
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof(geometry),
                              &returned, nullptr))
      << GetLastError();
  return geometry.DiskSize.QuadPart;
}

// Every question of the size, which must agree: the length, the geometry and the end SetFilePointerEx finds.
void expectSizes(HANDLE handle, LONGLONG expected) {
  EXPECT_EQ(winapi_test::askLength(handle).length, expected);
  EXPECT_EQ(diskSizeOf(handle), expected);
  DWORD error = ERROR_SUCCESS;
  EXPECT_EQ(winapi_test::endOf(handle, error), expected) << error;
}

// A file grown by another writer after the open: until the handle transfers data its size questions may answer the
// size the open saw, however many come; the first read or write makes them ask the file again.
TEST(OpenedFileFacts, SizeQuestionsAnswerTheOpenedSizeUntilTheFirstTransfer) {
  QUARN_REQUIRE_TOOL("sgdisk");
  quarn_test::TempDirectory scratch;
  std::string image = makeGptImage(scratch);
  const LONGLONG opened = static_cast<LONGLONG>(kImageBytes);
  const LONGLONG grown = opened * 2;
  for (bool writes : {false, true}) {
    SCOPED_TRACE(writes ? "write" : "read");
    std::filesystem::resize_file(image, kImageBytes);
    OpenedHandle file(wide(image), GENERIC_READ | GENERIC_WRITE);
    ASSERT_TRUE(file.isOpen()) << GetLastError();
    expectSizes(file.get(), opened);
    std::filesystem::resize_file(image, static_cast<std::uintmax_t>(grown));
    // Windows asks its file system each time.
    expectSizes(file.get(), kWindowsHost ? grown : opened);
    std::vector<unsigned char> sector = quarn_test::readFileStart(image, 512);
    ASSERT_TRUE(seekTo(file.get(), 0));
    DWORD count = 0;
    ASSERT_TRUE(writes ? WriteFile(file.get(), sector.data(), 512, &count, nullptr)
                       : ReadFile(file.get(), sector.data(), 512, &count, nullptr))
        << GetLastError();
    expectSizes(file.get(), grown);
  }
}

struct FirstReadCase {
  const char* name;
  LONGLONG offset;
  DWORD size;
};

// The geometry question reads the image's first sectors; the reads that follow, the first of them among them,
// return the file's own bytes wherever they lie, buffered or unbuffered.
TEST(OpenedFileFacts, ReadsAfterTheGeometryQuestionReturnTheFilesBytes) {
  QUARN_REQUIRE_TOOL("sgdisk");
  quarn_test::TempDirectory scratch;
  std::string image = makeGptImage(scratch);
  std::vector<unsigned char> bytes = quarn_test::readFileStart(image, kImageBytes);
  const FirstReadCase cases[] = {
      {"block 0", 0, 512},
      {"the header and entries up to the sector at 4096", 512, 4096},
      {"across the end of the sectors the geometry read", 4096, 1024},
      {"the whole image", 0, static_cast<DWORD>(kImageBytes)},
      {"past the end", static_cast<LONGLONG>(kImageBytes) - 512, 1024},
  };
  alignas(4096) static unsigned char buffer[kImageBytes + 512];
  for (DWORD flags : std::initializer_list<DWORD>{0, FILE_FLAG_NO_BUFFERING}) {
    for (const FirstReadCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (flags != 0 ? ", unbuffered" : ""));
      OpenedHandle file(wide(image), GENERIC_READ, OPEN_EXISTING, flags);
      ASSERT_EQ(diskSizeOf(file.get()), static_cast<LONGLONG>(kImageBytes));
      std::uint64_t expected = std::min<std::uint64_t>(c.size, kImageBytes - static_cast<std::uint64_t>(c.offset));
      for (int read = 0; read < 2; ++read) {
        std::memset(buffer, 0xEE, sizeof(buffer));
        ASSERT_TRUE(seekTo(file.get(), c.offset));
        DWORD count = 0;
        ASSERT_TRUE(ReadFile(file.get(), buffer, c.size, &count, nullptr)) << GetLastError();
        ASSERT_EQ(count, expected);
        EXPECT_EQ(std::memcmp(buffer, bytes.data() + c.offset, count), 0) << "read " << read;
      }
    }
  }
}

// A write through the handle before its first read changes what the geometry question read: the read sees it.
TEST(OpenedFileFacts, AWriteBeforeTheFirstReadIsSeenByIt) {
  QUARN_REQUIRE_TOOL("sgdisk");
  quarn_test::TempDirectory scratch;
  std::string image = makeGptImage(scratch);
  std::vector<unsigned char> bytes = quarn_test::readFileStart(image, 4096);
  OpenedHandle file(wide(image), GENERIC_READ | GENERIC_WRITE);
  ASSERT_EQ(diskSizeOf(file.get()), static_cast<LONGLONG>(kImageBytes));
  std::vector<unsigned char> written(512, 0x5A);
  DWORD count = 0;
  ASSERT_TRUE(seekTo(file.get(), 1024));
  ASSERT_TRUE(WriteFile(file.get(), written.data(), 512, &count, nullptr)) << GetLastError();
  std::memcpy(bytes.data() + 1024, written.data(), written.size());
  std::vector<unsigned char> read(4096);
  ASSERT_TRUE(seekTo(file.get(), 0));
  ASSERT_TRUE(ReadFile(file.get(), read.data(), 4096, &count, nullptr)) << GetLastError();
  ASSERT_EQ(count, 4096u);
  EXPECT_EQ(read, bytes);
}

}  // namespace
