// The C runtime opens the standard streams in text mode, which writes every LF as CR LF: a document on standard
// output would then differ from the same document written to a file. A console shows bytes in its output code
// page, so UTF-8 names need the console set to UTF-8 for as long as the tool writes, and back afterwards, since
// the console is the caller's as well.
#include "standard_streams.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace quarn_inspect {
namespace {

UINT callersOutputCodePage = 0;

void restoreOutputCodePage() {
  ::SetConsoleOutputCP(callersOutputCodePage);
}

bool isConsole(DWORD standardHandle) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(standardHandle), &mode) != 0;
}

}  // namespace

void prepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (!isConsole(STD_OUTPUT_HANDLE) && !isConsole(STD_ERROR_HANDLE)) {
    return;
  }
  callersOutputCodePage = ::GetConsoleOutputCP();
  if (callersOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8) != 0) {
    std::atexit(restoreOutputCodePage);
  }
}

}  // namespace quarn_inspect
