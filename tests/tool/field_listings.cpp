// mmls and statvfs, read into plain values.
#include "field_listings.h"

#include "tool_process.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tool_test {

std::vector<std::uint64_t> mmlsTableSectors(const std::string& image) {
  // "005:  Meta      0000034816   0000034816   0000000001   Extended Table (#1)"
  static const std::regex tableRow(R"(^\d+:\s+Meta\s+(\d+)\s+\d+\s+\d+\s+(Primary|Extended) Table)");
  std::istringstream lines(runChecked({"mmls", image}));
  std::vector<std::uint64_t> sectors;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, tableRow)) {
      sectors.push_back(std::stoull(match[1].str()));
    }
  }
  return sectors;
}

FileSystemSpace statvfsSpace(const std::string& mountPoint) {
  struct statvfs space {};
  if (statvfs(mountPoint.c_str(), &space) != 0) {
    throw std::runtime_error("statvfs " + mountPoint + ": " + std::strerror(errno));
  }
  return {space.f_frsize, std::uint64_t{space.f_blocks} * space.f_frsize};
}

// Asked one tag at a time: blkid prints such a value unescaped, where its export form escapes spaces and bytes
// beyond ASCII.
std::string blkidValue(const std::string& path, const std::string& tag, std::uint64_t offset) {
  ProcessResult result =
      runProcess({"blkid", "-p", "-O", std::to_string(offset), "-s", tag, "-o", "value", path});
  std::string value = result.out;
  return value.empty() || value.back() != '\n' ? value : value.substr(0, value.size() - 1);
}

}  // namespace tool_test
