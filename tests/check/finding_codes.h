// The codes of a layout check's findings, sorted, so that a test states the whole set it expects.
#pragma once

#include <quarn/layout_check.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quarn_test {

inline std::vector<std::string> codesOf(const quarn::LayoutFindings& findings) {
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    codes.push_back(findings[i]->getCode().toUTF8());
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

inline std::vector<std::string> sorted(std::vector<std::string> codes) {
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace quarn_test
