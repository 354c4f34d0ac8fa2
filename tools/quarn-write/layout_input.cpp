// Reading the input whole within its bound, then choosing its parser by its first character.
#include "layout_input.h"

#include "layout_document.h"
#include "sfdisk_dump.h"
#include "write_options.h"

#include <tavo/errors.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace quarn_write {
namespace {

// Goes by the count of each read as well as its state: 70000 bytes arrive as one full read of
// 65536 and then a failed read that still delivered 4464.
std::string readBounded(std::istream& in, const std::string& name) {
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    // Checked before appending, so text never grows past kMaxInputBytes; input of exactly that
    // size passes.
    if (text.size() + static_cast<std::size_t>(in.gcount()) > kMaxInputBytes) {
      throw tavo::CError(name + " is larger than " + std::to_string(kMaxInputBytes) + " bytes");
    }
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // Plain end of input sets only the eof and fail bits, so the bad bit here marks a real read
  // failure.
  if (in.bad()) {
    throw tavo::CError("cannot read " + name);
  }
  return text;
}

}  // namespace

LayoutScript parseLayoutText(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    throw tavo::CError("the layout input is empty");
  }
  // The parser gets the text whole, with any leading white space skipped above.
  return text[first] == '{' ? parseLayoutDocument(text) : parseSfdiskDump(text);
}

std::string readLayoutText(const std::string& path) {
  if (path == kStandardInput) {
    return readBounded(std::cin, "standard input");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw tavo::CError("cannot open " + path + ": " + std::strerror(errno));
  }
  return readBounded(in, path);
}

}  // namespace quarn_write
