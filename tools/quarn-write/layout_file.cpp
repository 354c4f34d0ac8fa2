// Reading the input whole within its bound.
#include "layout_file.h"

#include "layout_script.h"
#include "write_options.h"

#include <tavo/errors.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace quarn_write {
namespace {

using quarn::layout_input::kMaxInputBytes;

std::string readBounded(std::istream& in, const std::string& name) {
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    if (text.size() + static_cast<std::size_t>(in.gcount()) > kMaxInputBytes) {
      throw tavo::CError(name + " is larger than " + std::to_string(kMaxInputBytes) + " bytes");
    }
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    throw tavo::CError("cannot read " + name);
  }
  return text;
}

}  // namespace

std::string readLayoutText(const std::string& path) {
  if (path == kStandardInput) {
    return readBounded(std::cin, "standard input");
  }
  // The path is UTF-8, as the command line was turned; u8path keeps it whole where paths are UTF-16.
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) {
    throw tavo::CError("cannot open " + path + ": " + std::strerror(errno));
  }
  return readBounded(in, path);
}

}  // namespace quarn_write
