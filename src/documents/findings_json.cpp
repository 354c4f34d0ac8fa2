// The layout check's findings as a JSON array, and the document of the check alone.
#include "findings_json.h"

#include "json_text.h"

#include <nlohmann/json.hpp>

namespace quarn::documents {

// Turns the layout check's findings into JSON text. The array is built whole in memory and dumped
// in one go, and the check's own document wraps that same array between keys written by hand.
// Severity has two names only, so a value other than the error one comes out as "warning".
const char* severityName(quarn::CLayoutFinding::Severity severity) {
  return severity == quarn::CLayoutFinding::SEVERITY_ERROR ? "error" : "warning";
}

void writeFindingsJson(std::ostream& out, const quarn::LayoutFindings& findings) {
  // Starting from an array makes an empty set of findings come out as [] rather than null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < findings.getCount(); ++i) {
    const quarn::CLayoutFinding& finding = *findings[i];
    list.push_back({{"severity", severityName(finding.getSeverity())},
                    {"code", finding.getCode().toUTF8()},
                    {"message", finding.getMessage().toUTF8()},
                    {"start", finding.getStart()},
                    {"length", finding.getLength()}});
  }
  // The replace handler matters because dump would otherwise throw on bad UTF-8, with the callers'
  // opening keys already written.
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

}  // namespace quarn::documents
