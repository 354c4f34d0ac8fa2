// The system's rules refuse some tables that the raw reader takes; the layout check has found what marks each.
#include "missing_table_reason.h"

#include <cstddef>

namespace quarn::documents {
namespace {

// Explains why a table the raw reader has is absent from the system's view. Each table kind has
// its own list pairing a finding code with a sentence; the first pair whose code occurs among the
// findings gives the reason, and a general sentence stands in when none does.
struct RefusalReason {
  const char* findingCode;
  const char* reason;
};

const RefusalReason kMBRReasons[] = {
    {"mbr-entry-status", "an MBR slot's status byte is neither 0x00 nor 0x80, and the system then reads no table"},
};
const RefusalReason kGPTReasons[] = {
    {"gpt-primary-header-invalid",
     "the primary GPT header is invalid, and the system's layout does not fall back to the alternate one (Linux "
     "does only when booted with the gpt option)"},
};
constexpr const char kOtherReason[] = "the system's rules refuse it; the layout check's findings tell what it holds";

bool hasFinding(const quarn::LayoutFindings& findings, const char* code) {
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    if (findings[i]->getCode() == tavo::String(code)) {
      return true;
    }
  }
  return false;
}

// Count is deduced from the array, so a list can grow without a change here. List order is
// precedence: with two matching codes, the earlier entry is the one reported.
template <std::size_t Count>
std::string reasonOf(const RefusalReason (&reasons)[Count], const quarn::LayoutFindings& findings) {
  for (const RefusalReason& reason : reasons) {
    if (hasFinding(findings, reason.findingCode)) {
      return reason.reason;
    }
  }
  return kOtherReason;
}

}  // namespace

std::vector<std::string> missingTableReasons(quarn::IPartitionTableReader& system, quarn::IPartitionTableReader& raw,
                                             const quarn::LayoutFindings& findings) {
  std::vector<std::string> lines;
  // Only this direction is reported; a table that the system has and the raw reader lacks adds no
  // line.
  if (raw.getMBRTable() && !system.getMBRTable()) {
    lines.push_back("the system shows no MBR where the raw reader reads one: " + reasonOf(kMBRReasons, findings));
  }
  if (raw.getGPTTable() && !system.getGPTTable()) {
    lines.push_back("the system shows no GPT where the raw reader reads one: " + reasonOf(kGPTReasons, findings));
  }
  return lines;
}

}  // namespace quarn::documents
