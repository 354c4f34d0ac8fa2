// CreateFileW, ReadFile, WriteFile, SetFilePointerEx and CloseHandle on regular files of the host, with their
// Windows error codes and the thread's last error.
#include "support/tool_image.h"
#include "winapi/winapi_test_support.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using winapi_test::OpenedHandle;
using winapi_test::positionOf;
using winapi_test::seekTo;
using winapi_test::wide;

namespace fs = std::filesystem;

// Multiplying by 7 gives 256 different bytes in each run of 256, and i / 256 moves the next run on
// by one: byte 0 is 0, byte 256 is 1. Data read from a neighbouring run therefore differs. A byte
// depends on its index alone, so a shorter pattern is the start of a longer one.
std::vector<unsigned char> pattern(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<unsigned char>(i * 7 + i / 256);
  }
  return bytes;
}

// Replaces whatever the path held. The temporary stream closes with the statement, so the bytes
// are flushed before a call under test opens the file.
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// gtest builds a new fixture for each test, so tests share no files and may reuse names such as
// "data".
class FileCalls : public testing::Test {
 protected:
  std::string filePath(const std::string& name) const { return scratch.getFilePath(name); }
  quarn_test::TempDirectory scratch;
};

// One row of the disposition table: the state before the call and what must be true after it.
// ERROR_SUCCESS as the expected error means that the open must succeed.
struct DispositionCase {
  const char* name;
  DWORD disposition;
  bool fileExists;
  DWORD expectedError;
  // The file's size after the call; -1 when there is no file.
  int expectedSize;
};

TEST_F(FileCalls, CreationDispositionsActAsOnWindows) {
  const DispositionCase cases[] = {
      {"open existing, missing", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, -1},
      {"open existing", OPEN_EXISTING, true, ERROR_SUCCESS, 5},
      {"create new, existing", CREATE_NEW, true, ERROR_FILE_EXISTS, 5},
      {"create new", CREATE_NEW, false, ERROR_SUCCESS, 0},
      {"create always, existing", CREATE_ALWAYS, true, ERROR_SUCCESS, 0},
      {"open always, missing", OPEN_ALWAYS, false, ERROR_SUCCESS, 0},
      {"open always, existing", OPEN_ALWAYS, true, ERROR_SUCCESS, 5},
      {"truncate existing", TRUNCATE_EXISTING, true, ERROR_SUCCESS, 0},
      {"truncate existing, missing", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, -1},
  };
  for (const DispositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name is also its file name, so no row sees a file that an earlier row made.
    std::string path = filePath(c.name);
    if (c.fileExists) {
      writeFile(path, pattern(5));
    }
    // A successful open need not write the last error, so without this reset a code left by an
    // earlier row, such as ERROR_FILE_NOT_FOUND from the first, would be compared.
    SetLastError(ERROR_SUCCESS);
    OpenedHandle file(wide(path), GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(file.isOpen(), c.expectedError == ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), c.expectedError);
    // The size tells opening from emptying: 5 means the old bytes were kept, 0 that the file was
    // made or truncated. A refused CREATE_NEW must leave the 5 bytes alone.
    EXPECT_EQ(fs::exists(path) ? static_cast<int>(fs::file_size(path)) : -1, c.expectedSize);
  }
}

// The path is held wide, not as a host string, so that a row can carry text that has no UTF-8
// form.
struct OpenFailureCase {
  const char* name;
  WideString path;
  DWORD access;
  DWORD disposition;
  DWORD expectedError;
};

TEST_F(FileCalls, OpenFailuresGiveWindowsCodes) {
  // This one file serves several rows: as a wrong directory in "file/inner", and as a valid target
  // where only the disposition or the access is at fault.
  writeFile(filePath("file"), pattern(5));
  const OpenFailureCase cases[] = {
      {"missing directory on the way", wide(filePath("no-such-dir/file")), GENERIC_READ, OPEN_EXISTING,
       ERROR_PATH_NOT_FOUND},
      {"a file taken for a directory", wide(filePath("file/inner")), GENERIC_READ, OPEN_EXISTING,
       ERROR_PATH_NOT_FOUND},
      {"a directory", wide(scratch.getPath()), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"an empty path", WINAPI_TEXT(""), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"no disposition", wide(filePath("file")), GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
      {"an unknown disposition", wide(filePath("file")), GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
      {"truncating without write access", wide(filePath("file")), GENERIC_READ, TRUNCATE_EXISTING,
       ERROR_INVALID_PARAMETER},
#if !defined(_WIN32)
      // A UTF-8 host path cannot carry it; a Windows file name can.
      {"an unpaired surrogate", wide(filePath("x")) + static_cast<WCHAR>(0xD800), GENERIC_READ, CREATE_ALWAYS,
       ERROR_INVALID_NAME},
#endif
  };
  for (const OpenFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedHandle file(c.path, c.access, c.disposition);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(GetLastError(), c.expectedError);
  }
  // The refused TRUNCATE_EXISTING must fail before it touches the file, so all 5 bytes remain.
  EXPECT_EQ(fs::file_size(filePath("file")), 5u);
}

// The name mixes two characters of one UTF-16 unit with one that needs a surrogate pair. The pair
// must become a single four-byte UTF-8 sequence, not two sequences of three bytes.
TEST_F(FileCalls, Utf16PathsNameUtf8Files) {
  WideString name = WINAPI_TEXT("gr\u00FC\u00DFe-\U0001F600");
  OpenedHandle file(wide(scratch.getPath() + "/") + name, GENERIC_WRITE, CREATE_NEW);
  ASSERT_TRUE(file.isOpen()) << GetLastError();
  // The literal is split before "e-" because a hex escape takes every hex digit that follows, and
  // the letter e is one.
  EXPECT_TRUE(fs::exists(fs::u8path(scratch.getPath() + "/gr\xC3\xBC\xC3\x9F" "e-\xF0\x9F\x98\x80")));
}

TEST_F(FileCalls, ReadFileAdvancesAndSucceedsEmptyAtTheEnd) {
  std::vector<unsigned char> bytes = pattern(1000);
  writeFile(filePath("data"), bytes);
  OpenedHandle file(wide(filePath("data")), GENERIC_READ);
  ASSERT_TRUE(file.isOpen());
  std::vector<unsigned char> got(600);
  // Preset to a count that no read here can return, so a count left unwritten is noticed.
  DWORD bytesRead = 12345;
  ASSERT_TRUE(ReadFile(file.get(), got.data(), 600, &bytesRead, nullptr));
  EXPECT_EQ(bytesRead, 600u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
  // Only 400 of the 1000 bytes are left, so the same request is cut short and still succeeds.
  ASSERT_TRUE(ReadFile(file.get(), got.data(), 600, &bytesRead, nullptr));
  EXPECT_EQ(bytesRead, 400u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 400, bytes.begin() + 600));
  EXPECT_EQ(positionOf(file.get()), 1000);
  // At the end a read succeeds with a count of 0; that count, not an error, tells the caller that
  // the file is finished.
  ASSERT_TRUE(ReadFile(file.get(), got.data(), 600, &bytesRead, nullptr));
  EXPECT_EQ(bytesRead, 0u);
  EXPECT_EQ(positionOf(file.get()), 1000);
}

// One transfer whose place comes from an OVERLAPPED. Without an expected error, the position
// afterwards must be the offset plus the count: 950 and 50 give 1000.
struct PlacedTransferCase {
  const char* name;
  std::uint64_t offset;
  bool write;
  HANDLE event;
  DWORD expectedError;
  // The bytes moved where the call succeeds; the handle's position is then the offset plus these.
  DWORD expectedCount;
};

// The rows share one file and one buffer, and the write sends whatever the reads before it left
// there. Reordering the rows or changing the early offsets changes the file contents expected at
// the end.
TEST_F(FileCalls, AnOverlappedPlacesTheTransferAndLeavesThePositionAfterIt) {
  std::vector<unsigned char> bytes = pattern(1000);
  writeFile(filePath("data"), bytes);
  OpenedHandle file(wide(filePath("data")), GENERIC_READ | GENERIC_WRITE);
  ASSERT_TRUE(file.isOpen());
  // Any value that is not null will do, since the call must refuse the event rather than use it.
  HANDLE someEvent = reinterpret_cast<HANDLE>(std::uintptr_t{0x40});
  const PlacedTransferCase cases[] = {
      {"a read within the file", 700, false, nullptr, ERROR_SUCCESS, 100},
      {"a read over the end", 950, false, nullptr, ERROR_SUCCESS, 50},
      {"a read past the end", 5000, false, nullptr, ERROR_SUCCESS, 0},
      {"a write", 20, true, nullptr, ERROR_SUCCESS, 100},
      {"an offset beyond 4 GiB", std::uint64_t{5} << 32, false, nullptr, ERROR_SUCCESS, 0},
      {"an offset negative as a position", std::uint64_t{1} << 63, false, nullptr, ERROR_NEGATIVE_SEEK, 0},
      {"an event to signal", 0, false, someEvent, ERROR_NOT_SUPPORTED, 0},
  };
  std::vector<unsigned char> buffer(100, 0xA5);
  for (const PlacedTransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts at 10, a position that none of the offsets equals. A transfer that ignored
    // its offset would show, and a failed one can be seen to leave the position alone.
    ASSERT_TRUE(seekTo(file.get(), 10));
    OVERLAPPED place{};
    // The 64-bit offset travels in two halves: 5 << 32 becomes Offset 0 and OffsetHigh 5. If the
    // high half were dropped, that read would start at 0 and return 100 bytes instead of none.
    place.Offset = static_cast<DWORD>(c.offset);
    place.OffsetHigh = static_cast<DWORD>(c.offset >> 32);
    place.hEvent = c.event;
    DWORD count = 12345;
    BOOL done = c.write ? WriteFile(file.get(), buffer.data(), 100, &count, &place)
                        : ReadFile(file.get(), buffer.data(), 100, &count, &place);
    EXPECT_EQ(done != FALSE, c.expectedError == ERROR_SUCCESS);
    if (!done) {
      EXPECT_EQ(GetLastError(), c.expectedError);
      // A refused transfer must not move the position, neither to the offset it asked for nor
      // anywhere else.
      EXPECT_EQ(positionOf(file.get()), 10);
      continue;
    }
    EXPECT_EQ(count, c.expectedCount);
    // The count must also arrive in the OVERLAPPED itself, in InternalHigh.
    EXPECT_EQ(place.InternalHigh, c.expectedCount);
    EXPECT_EQ(positionOf(file.get()), static_cast<LONGLONG>(c.offset + c.expectedCount));
    if (!c.write) {
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.expectedCount, bytes.begin() + c.offset));
    }
  }
  std::vector<unsigned char> expected = bytes;
  // The write put the buffer at 20 to 119. Its first 50 bytes came from the read at 950, which
  // stopped at the end of the file and so replaced only half of the buffer.
  std::copy(bytes.begin() + 950, bytes.end(), expected.begin() + 20);
  // The buffer's second half still held bytes 750 to 799 from the first read at 700, and they
  // landed at 70 to 119.
  std::copy(bytes.begin() + 750, bytes.begin() + 800, expected.begin() + 70);
  // Asking for 2000 bytes also checks the length: the file must still have 1000, since no row may
  // extend it.
  EXPECT_EQ(quarn_test::readFileStart(filePath("data"), 2000), expected);
}

TEST_F(FileCalls, AnUnbufferedPlacedTransferKeepsToSectorsAtItsOffset) {
  writeFile(filePath("data"), pattern(4096));
  OpenedHandle unbuffered(wide(filePath("data")), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  ASSERT_TRUE(unbuffered.isOpen());
  // Address and length both fit a sector, so the offset alone decides the outcome.
  alignas(512) static unsigned char buffer[512];
  // The handle's own position is unaligned; only the offset the call gives counts.
  ASSERT_TRUE(seekTo(unbuffered.get(), 3));
  // 1024 is two whole sectors and must be read although the position is 3; 1000 lies 488 bytes
  // into a sector and must be refused.
  for (std::uint64_t offset : {std::uint64_t{1024}, std::uint64_t{1000}}) {
    SCOPED_TRACE(offset);
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    DWORD count = 0;
    BOOL done = ReadFile(unbuffered.get(), buffer, 512, &count, &place);
    EXPECT_EQ(done != FALSE, offset % 512 == 0);
    if (!done) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
  }
}

// One move, always made from position 10, with the position it must lead to.
struct SeekCase {
  const char* name;
  DWORD method;
  LONGLONG distance;
  // The position afterwards; the call fails when expectedError is set, and the position stays at 10.
  LONGLONG expectedPosition;
  // ERROR_SUCCESS marks a move that must succeed.
  DWORD expectedError;
};

// The file has 1000 bytes, so -100 from the end gives 900 and 50 beyond it gives 1050, which is
// allowed. From 10, a move of -11 would reach -1, and INT64_MAX would overflow the signed
// position; these two fail with different codes.
TEST_F(FileCalls, SetFilePointerExMovesFromBeginCurrentAndEnd) {
  writeFile(filePath("data"), pattern(1000));
  OpenedHandle file(wide(filePath("data")), GENERIC_READ);
  ASSERT_TRUE(file.isOpen());
  const SeekCase cases[] = {
      {"from the start", FILE_BEGIN, 123, 123, ERROR_SUCCESS},
      {"back from here", FILE_CURRENT, -4, 6, ERROR_SUCCESS},
      {"back from the end", FILE_END, -100, 900, ERROR_SUCCESS},
      {"beyond the end", FILE_END, 50, 1050, ERROR_SUCCESS},
      {"before the start", FILE_BEGIN, -1, 10, ERROR_NEGATIVE_SEEK},
      {"before the start from here", FILE_CURRENT, -11, 10, ERROR_NEGATIVE_SEEK},
      {"past the largest position", FILE_CURRENT, INT64_MAX, 10, ERROR_INVALID_PARAMETER},
      {"an unknown method", 3, 0, 10, ERROR_INVALID_PARAMETER},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(seekTo(file.get(), 10));
    LARGE_INTEGER distance{};
    distance.QuadPart = c.distance;
    LARGE_INTEGER reported{};
    // No valid position is negative, so -7 would reveal a successful call that reported nothing.
    reported.QuadPart = -7;
    BOOL moved = SetFilePointerEx(file.get(), distance, &reported, c.method);
    EXPECT_EQ(moved != FALSE, c.expectedError == ERROR_SUCCESS);
    if (moved) {
      EXPECT_EQ(reported.QuadPart, c.expectedPosition);
    } else {
      EXPECT_EQ(GetLastError(), c.expectedError);
    }
    // Asks the handle again instead of relying on the reported value, so failed moves are checked
    // too: they must leave 10.
    EXPECT_EQ(positionOf(file.get()), c.expectedPosition);
  }
}

TEST_F(FileCalls, WriteFileWritesAtThePosition) {
  writeFile(filePath("data"), pattern(10));
  {
    // The inner block ends the handle's life before the file is read back.
    OpenedHandle file(wide(filePath("data")), GENERIC_WRITE);
    ASSERT_TRUE(file.isOpen());
    // Starting at 8 in a file of 10 bytes, the four bytes replace the last two and add two more,
    // which gives a length of 12.
    ASSERT_TRUE(seekTo(file.get(), 8));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), "wxyz", 4, &written, nullptr));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(positionOf(file.get()), 12);
  }
  std::vector<unsigned char> expected = pattern(8);
  expected.insert(expected.end(), {'w', 'x', 'y', 'z'});
  EXPECT_EQ(quarn_test::readFileStart(filePath("data"), 100), expected);
}

// Opening succeeds with either access; it is the transfer the access does not cover that must
// fail. Flushing counts as writing here, so it needs GENERIC_WRITE.
TEST_F(FileCalls, TransfersNeedTheAccessTheHandleWasOpenedWith) {
  writeFile(filePath("data"), pattern(10));
  unsigned char buffer[10] = {};
  DWORD count = 0;
  OpenedHandle readOnly(wide(filePath("data")), GENERIC_READ);
  EXPECT_FALSE(WriteFile(readOnly.get(), buffer, 10, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  OpenedHandle writeOnly(wide(filePath("data")), GENERIC_WRITE);
  EXPECT_FALSE(ReadFile(writeOnly.get(), buffer, 10, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // An access of 0 still gives a valid handle, but one that cannot read.
  OpenedHandle queryOnly(wide(filePath("data")), 0);
  ASSERT_TRUE(queryOnly.isOpen());
  EXPECT_FALSE(ReadFile(queryOnly.get(), buffer, 10, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The refused write must not have changed any byte.
  EXPECT_EQ(quarn_test::readFileStart(filePath("data"), 100), pattern(10));
  EXPECT_FALSE(FlushFileBuffers(readOnly.get()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(FlushFileBuffers(writeOnly.get()));
  // The last code is still ERROR_ACCESS_DENIED from the read-only flush, so it is cleared before a
  // different failure is checked.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(FlushFileBuffers(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// One transfer and whether it keeps to sectors. A row counts as aligned only if its position, its
// size and its buffer address are all multiples of 512.
struct AlignmentCase {
  const char* name;
  LONGLONG offset;
  DWORD size;
  std::size_t bufferOffset;
  bool aligned;
};

TEST_F(FileCalls, UnbufferedFileTransfersKeepTo512ByteSectors) {
  writeFile(filePath("data"), pattern(4096));
  // Each failing row breaks just one of the three conditions, so a check missing from the
  // implementation fails the row named after it.
  const AlignmentCase cases[] = {
      {"one sector", 0, 512, 0, true},
      {"two sectors from the second", 512, 1024, 0, true},
      {"an unaligned position", 1, 512, 0, false},
      {"a partial sector", 0, 100, 0, false},
      {"an unaligned buffer", 0, 512, 8, false},
  };
  // Being aligned itself, the array makes bufferOffset alone decide the alignment of the address:
  // 0 keeps it, 8 breaks it.
  alignas(4096) static unsigned char buffer[8192];
  for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
    OpenedHandle unbuffered(wide(filePath("data")), access, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
    OpenedHandle buffered(wide(filePath("data")), access);
    for (const AlignmentCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (access == GENERIC_READ ? ", read" : ", write"));
      // The buffered handle is the control: it makes the same transfer and must succeed, which
      // shows that the refusal comes from the flag and not from the request.
      for (HANDLE handle : {unbuffered.get(), buffered.get()}) {
        // Moving to an unaligned position must work on both handles; only the transfer that
        // follows may be refused.
        ASSERT_TRUE(seekTo(handle, c.offset));
        DWORD count = 0;
        BOOL done = access == GENERIC_READ ? ReadFile(handle, buffer + c.bufferOffset, c.size, &count, nullptr)
                                           : WriteFile(handle, buffer + c.bufferOffset, c.size, &count, nullptr);
        bool mustSucceed = c.aligned || handle == buffered.get();
        EXPECT_EQ(done != FALSE, mustSucceed);
        EXPECT_EQ(count, mustSucceed ? c.size : 0u);
        if (!mustSucceed) {
          EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
      }
    }
  }
}

TEST_F(FileCalls, LastErrorChangesOnFailureOnlyAndPerThread) {
  writeFile(filePath("data"), pattern(10));
  // An arbitrary code that none of the calls below is expected to set. Opening, reading and the
  // end of the handle's life at the closing brace must all leave it in place.
  SetLastError(1234);
  {
    OpenedHandle file(wide(filePath("data")), GENERIC_READ);
    unsigned char buffer[10];
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(file.get(), buffer, 10, &count, nullptr));
  }
  EXPECT_EQ(GetLastError(), 1234u);
  DWORD otherThreadSees = 0;
  // The new thread reads its own code before its failing open, so it must see ERROR_SUCCESS and
  // not 1234. The failure then belongs to that thread and must not reach this one.
  std::thread other([&] {
    otherThreadSees = GetLastError();
    OpenedHandle missing(wide(filePath("missing")), GENERIC_READ);
  });
  // Joining first makes it valid to read otherThreadSees and ensures that the other thread's
  // failure has already happened.
  other.join();
  EXPECT_EQ(otherThreadSees, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(FileCalls, HandlesAreDistinctAndCloseOnce) {
  writeFile(filePath("data"), pattern(10));
  // A set drops duplicates, so a size of 8 after eight opens proves that the handles differ.
  std::set<HANDLE> handles;
  for (int i = 0; i < 8; ++i) {
    // Calls CreateFileW directly, without the OpenedHandle wrapper, because the test closes each
    // handle itself and then checks a second close.
    HANDLE handle = CreateFileW(wide(filePath("data")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_NE(handle, nullptr);
    handles.insert(handle);
  }
  EXPECT_EQ(handles.size(), 8u);
  HANDLE first = *handles.begin();
  for (HANDLE handle : handles) {
    EXPECT_TRUE(CloseHandle(handle));
  }
  unsigned char buffer[10];
  DWORD count = 0;
  // The test opens nothing after the closes, so the old value cannot have been handed out again
  // and must be rejected.
  EXPECT_FALSE(ReadFile(first, buffer, 10, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  for (HANDLE never : {first, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    // The expected code is the same in each round and after the read above. Without the reset, a
    // failure that set no code would go unnoticed.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(never));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

}  // namespace
