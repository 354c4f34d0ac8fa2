// The terminal on standard output, asked of the host: the one place where the tool asks the terminal itself.
#include "terminal_style.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace quarn_inspect {
namespace {

constexpr std::uint64_t kDefaultWidth = 80;

}  // namespace

TerminalStyle terminalStyleOfStandardOutput() {
  TerminalStyle style{kDefaultWidth, false};
  if (isatty(STDOUT_FILENO) == 0) {
    return style;
  }
  style.terminal = true;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    style.width = size.ws_col;
  }
  const char* noColour = std::getenv("NO_COLOR");
  style.colour = noColour == nullptr || *noColour == '\0';
  return style;
}

}  // namespace quarn_inspect
