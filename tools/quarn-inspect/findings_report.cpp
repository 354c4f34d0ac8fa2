// Writes the layout check's findings, with their messages made safe for a terminal in the text form.
#include "findings_report.h"

#include "json_text.h"
#include "terminal_text.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quarn_inspect {
namespace {

const char* severityName(quarn::CLayoutFinding::Severity severity) {
  return severity == quarn::CLayoutFinding::SEVERITY_ERROR ? "error" : "warning";
}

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

void writeFindingsText(std::ostream& out, const char* prefix, const quarn::LayoutFindings& findings) {
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    const quarn::CLayoutFinding& finding = *findings[i];
    out << prefix << severityName(finding.getSeverity()) << ": "
        << escapedForTerminal(finding.getCode().toUTF8()) << ": " << escapedForTerminal(finding.getMessage().toUTF8())
        << blocksText(finding.getStart(), finding.getLength()) << '\n';
  }
}

void writeFindingsJson(std::ostream& out, const quarn::LayoutFindings& findings) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    const quarn::CLayoutFinding& finding = *findings[i];
    list.push_back({{"severity", severityName(finding.getSeverity())},
                    {"code", finding.getCode().toUTF8()},
                    {"message", finding.getMessage().toUTF8()},
                    {"start", finding.getStart()},
                    {"length", finding.getLength()}});
  }
  out << list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void writeFindingsDocument(std::ostream& out, const std::string& path, const quarn::LayoutFindings& findings) {
  nlohmann::ordered_json pathJson = path;
  out << "{\"path\":" << pathJson.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
      << ",\"findings\":";
  writeFindingsJson(out, findings);
  out << ",\"schema_version\":" << kSchemaVersion << "}\n";
}

bool hasErrorFinding(const quarn::LayoutFindings& findings) {
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    if (findings[i]->getSeverity() == quarn::CLayoutFinding::SEVERITY_ERROR) {
      return true;
    }
  }
  return false;
}

}  // namespace quarn_inspect
