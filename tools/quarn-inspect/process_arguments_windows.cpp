// The arguments from the UTF-16 command line: main's argv holds them in the ANSI code page, where a character
// outside it is lost or replaced before the tool sees it.
#include "process_arguments.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

namespace quarn_inspect {
namespace {

struct LocalFree {
  void operator()(wchar_t** arguments) const { ::LocalFree(arguments); }
};

std::string utf8Of(const wchar_t* wide) {
  int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) {
    return std::string();
  }
  std::string text(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(bytes) - 1);
  return text;
}

}  // namespace

std::vector<std::string> processArguments(int argc, char** argv) {
  int count = 0;
  std::unique_ptr<wchar_t*[], LocalFree> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!wide) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    arguments.push_back(utf8Of(wide[i]));
  }
  return arguments;
}

}  // namespace quarn_inspect
