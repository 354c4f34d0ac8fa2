// Reads the "constexpr DWORD NAME = number;" lines of winapi.h.
#include "winapi/declared_constants.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace winapi_test {

std::vector<DeclaredConstant> declaredConstants() {
  // The fixtures folder is tests/fixtures of the source tree; it need not exist.
  std::filesystem::path sourceRoot = std::filesystem::path(QUARN_FIXTURES_DIR).parent_path().parent_path();
  const std::string headerPath = (sourceRoot / "winapi" / "include" / "winapi" / "winapi.h").string();
  std::ifstream header(headerPath);
  if (!header) {
    throw std::runtime_error("cannot read " + headerPath);
  }
  const std::regex defineLine(R"(^constexpr DWORD ([A-Z_][A-Z0-9_]*) = ((0x[0-9A-Fa-f]+|[0-9]+)u?);\s*$)");
  std::vector<DeclaredConstant> constants;
  std::string line;
  while (std::getline(header, line)) {
    std::smatch match;
    if (std::regex_match(line, match, defineLine)) {
      constants.push_back({match[1], match[2], std::stoull(match[3], nullptr, 0)});
    }
  }
  return constants;
}

}  // namespace winapi_test
