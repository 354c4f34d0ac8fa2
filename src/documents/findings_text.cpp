// A finding's line of text.
#include "findings_text.h"

#include "findings_json.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace quarn::documents {
namespace {

// The blocks of a finding, inclusive; the last is carried as far as 64 bits go, so a hostile length cannot wrap.
std::string blocksText(std::uint64_t start, std::uint64_t length) {
  if (length == 0) {
    return std::string();
  }
  std::uint64_t last = length - 1 > UINT64_MAX - start ? UINT64_MAX : start + (length - 1);
  char text[64];
  std::snprintf(text, sizeof text, " (blocks %" PRIu64 " to %" PRIu64 ")", start, last);
  return text;
}

}  // namespace

std::string findingLine(const quarn::CLayoutFinding& finding) {
  return std::string(severityName(finding.getSeverity())) + ": " + finding.getCode().toUTF8() + ": " +
         finding.getMessage().toUTF8() + blocksText(finding.getStart(), finding.getLength());
}

}  // namespace quarn::documents
