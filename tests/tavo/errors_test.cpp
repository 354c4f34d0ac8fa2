// The error family: props, messages, inner errors kept by their class, and the system's errors.
#include "support/host_files.h"
#include "support/tool_image.h"
#include "support/wide_string.h"

#include <tavo/errors.h>
#include <tavo/file_handle.h>

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A key lookup gives the first of the duplicates, so "path" finds a, while b is reached only by
// its index 2. An absent key reads as empty text, which is why has is checked beside get.
TEST(ErrorsTest, PropsKeepOrderAndDuplicateKeys) {
  tavo::CProps props;
  props.add("func", "CreateFileW").add("path", "a").add("path", "b");
  ASSERT_EQ(3u, props.getCount());
  EXPECT_TRUE(props.getKey(2) == "path");
  EXPECT_TRUE(props.getValue(2) == "b");
  EXPECT_TRUE(props.get("path") == "a");
  EXPECT_TRUE(props.get("missing").isEmpty());
  EXPECT_FALSE(props.has("missing"));
  EXPECT_TRUE(props.toString() == "func=CreateFileW, path=a, path=b");
  EXPECT_TRUE(tavo::CProps().toString().isEmpty());
}

TEST(ErrorsTest, ErrorCarriesItsFieldsAndUTF8What) {
  tavo::CError plain("Invalid GPT header signature");
  EXPECT_EQ(-1, plain.getCode());
  EXPECT_TRUE(plain.getDetails().isEmpty());
  EXPECT_EQ(0u, plain.getProps().getCount());
  EXPECT_EQ(nullptr, plain.getInner());
  EXPECT_TRUE(plain.toString() == "Invalid GPT header signature");

  // The literal is split before the last "e" because a hex escape takes in every hex digit that
  // follows it; joined up, \x9F and e would be read as one escape too large for a char.
  tavo::CError full("Gr\xC3\xBC\xC3\x9F" "e", "more", 7, tavo::CProps().add("k", "v"));
  EXPECT_STREQ("Gr\xC3\xBC\xC3\x9F" "e", full.what());
  EXPECT_EQ(7, full.getCode());
  // The details and the props share one pair of parentheses, parted by "; ", and the code 7 does
  // not appear in the text.
  EXPECT_TRUE(full.toString() == "Gr\xC3\xBC\xC3\x9F" "e (more; k=v)");
  const std::exception& standard = full;
  EXPECT_STREQ(full.what(), standard.what());
}

TEST(ErrorsTest, InnerErrorIsAnIndependentCopyOfItsClass) {
  std::unique_ptr<tavo::CError> inner(
      new tavo::CInvalidArgError("CDiskExtent::setLength", "length out of range", tavo::CProps().add("n", "9")));
  tavo::CError outer("Cannot read the table", tavo::String(), -1, tavo::CProps(), inner.get());
  // outer was given only a raw pointer, so destroying the original here shows that it holds a copy
  // of its own. Copying outer next must copy the inner error again, and the dynamic_cast shows
  // that neither copy was sliced down to CError.
  inner.reset();
  tavo::CError copied = outer;
  const tavo::CInvalidArgError* kept = dynamic_cast<const tavo::CInvalidArgError*>(copied.getInner());
  ASSERT_NE(nullptr, kept);
  EXPECT_TRUE(kept->getFunctionName() == "CDiskExtent::setLength");
  EXPECT_TRUE(kept->getMessage() == "length out of range");
  EXPECT_TRUE(kept->getProps().get("n") == "9");
}

TEST(ErrorsTest, DerivedErrorsKeepTheirValues) {
  tavo::CBadPathError badPath("C:\\x", "not a volume path");
  EXPECT_TRUE(badPath.getPath() == "C:\\x");
  EXPECT_TRUE(badPath.getMessage() == "not a volume path");
  // The caller owns what clone returns, hence the unique_ptr; the cast through the base pointer
  // proves that the derived class survived.
  std::unique_ptr<tavo::CError> clone(badPath.clone());
  EXPECT_NE(nullptr, dynamic_cast<tavo::CBadPathError*>(clone.get()));
  tavo::CBadCollPositionError position("TArrayEnum::current");
  EXPECT_TRUE(position.getProps().get("function") == "TArrayEnum::current");
}

TEST(ErrorsTest, LastSysErrorIsTheThreadsCode) {
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ERROR_SHARING_VIOLATION, tavo::getLastSysError());
}

// The text the system at hand gives for the code, without its line break.
std::string systemText(DWORD code) {
  WCHAR buffer[512];
  // No arguments are passed for inserts, so FORMAT_MESSAGE_IGNORE_INSERTS is needed to leave
  // sequences such as %1 in the text as they are. The length returned leaves out the terminating
  // NUL and is 0 on failure.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                512, nullptr);
  // Testing length first keeps a failed call from reading before the buffer. A text of 19 units
  // ending in \r\n is cut to 17.
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) {
    --length;
  }
  return quarn_test::stringOf(buffer, length).toUTF8();
}

TEST(ErrorsTest, SysErrorMessageIsTheSystemsTextWithoutTheLineBreak) {
  for (DWORD code : {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND}) {
    // Without this check, two empty texts would compare equal below and the test would pass with
    // nothing shown.
    EXPECT_FALSE(systemText(code).empty()) << code;
    EXPECT_EQ(systemText(code), tavo::getSysErrorMessage(code).toUTF8()) << code;
  }
  // The customer bit is set, so the system has no text for it.
  EXPECT_EQ("System error 536936447", tavo::getSysErrorMessage(0x2000FFFFu).toUTF8());
}

TEST(ErrorsTest, ThrowSysErrorThrowsTheCodeWithPropsInOrder) {
  // A code that is not the thread's last failure stands for no host errno.
  SetLastError(ERROR_SUCCESS);
  try {
    tavo::throwSysError(ERROR_ACCESS_DENIED, tavo::CProps()
                                                 .add("func", "DeviceIoControl(IOCTL_DISK_GET_DRIVE_LAYOUT_EX)")
                                                 .add("action", "CPartitionTableReader_Windows::readFromDisk")
                                                 .add("path", "\\\\.\\PhysicalDrive0"));
    // The expectations stand in the catch block, so a call that returned would otherwise pass
    // unnoticed.
    FAIL() << "throwSysError returned";
  } catch (const tavo::CSysError& error) {
    EXPECT_EQ(ERROR_ACCESS_DENIED, error.getSystemCode());
    EXPECT_EQ(static_cast<std::int64_t>(ERROR_ACCESS_DENIED), error.getCode());
    EXPECT_TRUE(error.getMessage() == tavo::getSysErrorMessage(ERROR_ACCESS_DENIED));
    // Exactly three also means that no errno prop was added; the assertion stops the test before
    // the indexed reads if props are missing.
    ASSERT_EQ(3u, error.getProps().getCount());
    EXPECT_TRUE(error.getProps().getKey(0) == "func");
    EXPECT_TRUE(error.getProps().getKey(1) == "action");
    EXPECT_TRUE(error.getProps().getKey(2) == "path");
  }
}

// What opening path for reading says when it fails: the message, the code and the errno prop.
std::string openFailure(const std::string& path) {
  try {
    // OPEN_EXISTING makes a missing path fail instead of creating it. If the open succeeds, the
    // handle is a local that goes at the return, and the text "opened" makes the caller's
    // comparison fail readably.
    tavo::CWindowsFileHandle handle(tavo::String(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    return "opened";
  } catch (const tavo::CSysError& error) {
    return error.getMessage().toUTF8() + " | code " + std::to_string(error.getSystemCode()) + " | errno " +
           error.getProps().get("errno").toUTF8();
  }
}

// A Linux host's failure is told in its own words, strerror of the errno behind the Windows code, which stays the
// error's code; the errno is a prop after those of the call.
TEST(ErrorsTest, SysErrorOfAHostFailureIsWordedByTheHost) {
  QUARN_REQUIRE_LINUX_HOST();
  quarn_test::TempDirectory scratch;
  EXPECT_EQ(openFailure(scratch.getFilePath("missing")), "No such file or directory | code 2 | errno 2");
  // Code 5 also comes back for the refused open in the next test, where the errno is 13, so only
  // the message and the errno tell the two failures apart.
  EXPECT_EQ(openFailure(scratch.getPath()), "Is a directory | code 5 | errno 21");
  try {
    tavo::CWindowsFileHandle handle(tavo::String(scratch.getFilePath("missing")), GENERIC_READ, FILE_SHARE_READ,
                                    OPEN_EXISTING, 0);
    ADD_FAILURE() << "opened";
  } catch (const tavo::CSysError& error) {
    EXPECT_EQ(error.getProps().toString().toUTF8(), "func=CreateFileW, action=CWindowsFileHandle::CWindowsFileHandle, "
                                                    "path=" + scratch.getFilePath("missing") + ", errno=2");
  }
}

TEST(ErrorsTest, SysErrorOfARefusedOpenSaysPermissionDenied) {
  QUARN_REQUIRE_LINUX_HOST();
  if (!quarn_test::runsAsRoot()) {
    GTEST_SKIP() << "becoming another user needs root";
  }
  quarn_test::TempDirectory scratch;
  std::string kept = scratch.getFilePath("kept.img");
  // The temporary stream is closed at the end of this statement, so the file exists with its
  // content before its permissions change.
  std::ofstream(kept) << "bytes";
  namespace fs = std::filesystem;
  // Others may pass through the directory but not list it. Without others_exec the refusal would
  // come from the directory and not from the file's own mode.
  fs::permissions(scratch.getPath(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  // Root is not held back by the mode bits, so the open has to run as another user to be refused.
  EXPECT_EQ(quarn_test::outputAsNobody([&] { return openFailure(kept); }), "Permission denied | code 5 | errno 13");
}

}  // namespace
