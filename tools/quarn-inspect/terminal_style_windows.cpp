// The console on standard output, asked of Windows: the one place where the tool asks the console itself.
#include "terminal_style.h"

#include <windows.h>

#include <cstdlib>

namespace quarn_inspect {
namespace {

constexpr std::uint64_t kDefaultWidth = 80;

// Whether the console takes the escape sequences of colour: it does once virtual terminal processing is on, which
// consoles before Windows 10 refuse.
bool consoleTakesColour(HANDLE console, DWORD mode) {
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace

TerminalStyle terminalStyleOfStandardOutput() {
  TerminalStyle style{kDefaultWidth, false};
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || console == nullptr || GetConsoleMode(console, &mode) == 0) {
    return style;
  }
  style.terminal = true;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(console, &screen) != 0) {
    int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    if (columns > 0) {
      style.width = static_cast<std::uint64_t>(columns);
    }
  }
  const char* noColour = std::getenv("NO_COLOR");
  style.colour = (noColour == nullptr || *noColour == '\0') && consoleTakesColour(console, mode);
  return style;
}

}  // namespace quarn_inspect
