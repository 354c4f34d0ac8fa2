// mmls, blkid and statvfs, read into plain values.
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

std::map<std::string, std::string> blkidProbe(const std::string& device) {
  std::istringstream lines(runChecked({"blkid", "--probe", "--output", "export", device}));
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(lines, line);) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    // The export form escapes blanks and other special characters with a backslash.
    std::string value;
    for (std::size_t i = equals + 1; i < line.size(); ++i) {
      i += line[i] == '\\' && i + 1 < line.size() ? 1 : 0;
      value += line[i];
    }
    values[line.substr(0, equals)] = value;
  }
  return values;
}

FileSystemSpace statvfsSpace(const std::string& mountPoint) {
  struct statvfs space {};
  if (statvfs(mountPoint.c_str(), &space) != 0) {
    throw std::runtime_error("statvfs " + mountPoint + ": " + std::strerror(errno));
  }
  return {space.f_frsize, std::uint64_t{space.f_blocks} * space.f_frsize};
}

}  // namespace tool_test
