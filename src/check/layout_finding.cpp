// CLayoutFinding: one finding of the layout check.
#include <quarn/layout_check.h>

#include <utility>

namespace quarn {

CLayoutFinding::CLayoutFinding(Severity findingSeverity, const tavo::String& findingCode,
                               const tavo::String& findingMessage, std::uint64_t firstBlock,
                               std::uint64_t blockCount)
    : severity(findingSeverity), code(findingCode), message(findingMessage), start(firstBlock), length(blockCount) {}
CLayoutFinding::CLayoutFinding(const CLayoutFinding& other) = default;
// A move copies, so that the moved-from finding keeps its values like every value class of the library.
CLayoutFinding::CLayoutFinding(CLayoutFinding&& other) noexcept
    : CLayoutFinding(static_cast<const CLayoutFinding&>(other)) {}
CLayoutFinding& CLayoutFinding::operator=(const CLayoutFinding& other) = default;
CLayoutFinding& CLayoutFinding::operator=(CLayoutFinding&& other) noexcept {
  return *this = static_cast<const CLayoutFinding&>(other);
}
CLayoutFinding::~CLayoutFinding() = default;

CLayoutFinding::Severity CLayoutFinding::getSeverity() const { return severity; }
tavo::String CLayoutFinding::getCode() const { return code; }
tavo::String CLayoutFinding::getMessage() const { return message; }
std::uint64_t CLayoutFinding::getStart() const { return start; }
std::uint64_t CLayoutFinding::getLength() const { return length; }

}  // namespace quarn
