// The layout check's findings by name, each with its stable code and its severity, from finding_codes.def.
#pragma once

#include <quarn/layout_check.h>

#include <cstddef>

namespace quarn {
namespace check {

enum class FindingCode {
#define QUARN_FINDING(name, code, severity) name,
#include "check/finding_codes.def"
#undef QUARN_FINDING
};

struct FindingCodeEntry {
  const char* code;
  CLayoutFinding::Severity severity;
};

inline constexpr FindingCodeEntry kFindingCodes[] = {
#define QUARN_FINDING(name, code, severity) {code, CLayoutFinding::severity},
#include "check/finding_codes.def"
#undef QUARN_FINDING
};

inline const FindingCodeEntry& entryOf(FindingCode finding) {
  return kFindingCodes[static_cast<std::size_t>(finding)];
}

}  // namespace check
}  // namespace quarn
