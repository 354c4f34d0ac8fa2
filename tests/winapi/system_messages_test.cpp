// FormatMessageW: the texts of the Linux host backend for the codes the layer sets, and its failures; on Windows
// the system answers.
#include "support/host_files.h"
#include "winapi/declared_constants.h"

#include <winapi/winapi.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises FormatMessageW with system messages: exact texts, a text for each declared ERROR_
// constant, the failure for an unknown code, and the buffer size it needs. The tests share these
// flags; ignoring inserts leaves any placeholders in a message alone, which is why the argument
// list can be null. Only the unknown-code test runs without the Linux host requirement.
constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The size passed is in characters, not bytes. On failure the length is 0 and the result is an
// empty string, so the uninitialised buffer is never read.
WideString messageOf(DWORD code, DWORD& length) {
  WCHAR buffer[512];
  length = FormatMessageW(kFromSystem, nullptr, code, 0, buffer, 512, nullptr);
  return WideString(buffer, length);
}

TEST(SystemMessages, AreWindowsTextsWithTheirLineBreak) {
  QUARN_REQUIRE_LINUX_HOST();
  struct Case {
    DWORD code;
    const WCHAR* text;
  };
  const Case cases[] = {
      {ERROR_INVALID_FUNCTION, WINAPI_TEXT("Incorrect function.\r\n")},
      {ERROR_FILE_NOT_FOUND, WINAPI_TEXT("The system cannot find the file specified.\r\n")},
      {ERROR_PATH_NOT_FOUND, WINAPI_TEXT("The system cannot find the path specified.\r\n")},
      {ERROR_ACCESS_DENIED, WINAPI_TEXT("Access is denied.\r\n")},
      {ERROR_INVALID_HANDLE, WINAPI_TEXT("The handle is invalid.\r\n")},
      {ERROR_INVALID_PARAMETER, WINAPI_TEXT("The parameter is incorrect.\r\n")},
      {ERROR_INSUFFICIENT_BUFFER, WINAPI_TEXT("The data area passed to a system call is too small.\r\n")},
      {ERROR_NEGATIVE_SEEK,
       WINAPI_TEXT("An attempt was made to move the file pointer before the beginning of the file.\r\n")},
      {ERROR_IO_DEVICE, WINAPI_TEXT("The request could not be performed because of an I/O device error.\r\n")},
      {ERROR_PROC_NOT_FOUND, WINAPI_TEXT("The specified procedure could not be found.\r\n")},
      {ERROR_DLL_NOT_FOUND,
       WINAPI_TEXT("One of the library files needed to run this application cannot be found.\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DWORD length = 0;
    EXPECT_EQ(messageOf(c.code, length), c.text);
    // The returned length counts the line break but not the terminating nul: 19 for "Access is
    // denied.\r\n".
    EXPECT_EQ(length, std::char_traits<WCHAR>::length(c.text));
  }
}

TEST(SystemMessages, EveryDeclaredErrorCodeHasOne) {
  QUARN_REQUIRE_LINUX_HOST();
  for (const winapi_test::DeclaredConstant& constant : winapi_test::declaredConstants()) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (constant.name.rfind("ERROR_", 0) != 0) {
      continue;
    }
    SCOPED_TRACE(constant.name);
    DWORD length = 0;
    messageOf(static_cast<DWORD>(constant.value), length);
    // The line break alone is two characters, so a longer result means there is actual text; a
    // failed call gives 0 and is caught too.
    EXPECT_GT(length, 2u);
  }
}

TEST(SystemMessages, UnknownCodeHasNoMessage) {
  WCHAR buffer[64] = {u'x'};
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, 0xDEADu, 0, buffer, 64, nullptr), 0u);
  // The last error has to be read right after the failing call, before another call can replace
  // it.
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

TEST(SystemMessages, NeedRoomForTheTerminatingNul) {
  QUARN_REQUIRE_LINUX_HOST();
  const WideString expected = WINAPI_TEXT("Access is denied.\r\n");
  WCHAR buffer[64];
  // The text has 19 characters, so 20 is the smallest size that fits, and the call with 19 must
  // fail although the text itself would fit.
  DWORD fits = static_cast<DWORD>(expected.size() + 1);
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, ERROR_ACCESS_DENIED, 0, buffer, fits - 1, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // ASSERT, because the next line reads the buffer, which holds nothing usable if this call
  // failed.
  ASSERT_EQ(FormatMessageW(kFromSystem, nullptr, ERROR_ACCESS_DENIED, 0, buffer, fits, nullptr), expected.size());
  // Built without a length, so the comparison also depends on the nul having been written.
  EXPECT_EQ(WideString(buffer), expected);
}

}  // namespace
