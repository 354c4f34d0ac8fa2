// FindingList and CheckedDisk: gathering the findings of one examination, and reading the examined disk.
#include "check/finding_list.h"

#include "formats/stream_alignment.h"

#include <limits>

namespace quarn {
namespace check {

FindingList::FindingList() : findings(new LayoutFindings()), leftOut(0) {}

void FindingList::error(const char* code, const tavo::String& message, std::uint64_t start, std::uint64_t length) {
  add(CLayoutFinding::SEVERITY_ERROR, code, message, start, length);
}

void FindingList::warning(const char* code, const tavo::String& message, std::uint64_t start,
                          std::uint64_t length) {
  add(CLayoutFinding::SEVERITY_WARNING, code, message, start, length);
}

void FindingList::add(CLayoutFinding::Severity severity, const char* code, const tavo::String& message,
                      std::uint64_t start, std::uint64_t length) {
  if (findings->getCount() >= kMaxFindings) {
    ++leftOut;
    return;
  }
  findings->append(tavo::P<CLayoutFinding>(new CLayoutFinding(severity, code, message, start, length)));
}

tavo::P<LayoutFindings> FindingList::finish() {
  if (leftOut != 0) {
    findings->append(tavo::P<CLayoutFinding>(new CLayoutFinding(
        CLayoutFinding::SEVERITY_WARNING, "check-findings-truncated",
        tavo::String("Further findings left out: ") + decimal(leftOut).c_str() + ".", 0, 0)));
  }
  return findings;
}

bool CheckedDisk::hasBlock(std::uint64_t block) const {
  return block < lengthBlocks && block <= std::numeric_limits<std::uint64_t>::max() / blockSize;
}

tavo::TBuffer<unsigned char> CheckedDisk::readBlock(std::uint64_t block) const {
  stream.setPosition(block * blockSize);
  return readAligned(stream, static_cast<std::size_t>(blockSize));
}

std::string decimal(std::uint64_t value) {
  return tavo::String::fromUInt64(value).toUTF8();
}

}  // namespace check
}  // namespace quarn
