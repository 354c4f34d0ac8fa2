// FindingList and CheckedDisk: gathering the findings of one examination, and reading the examined disk.
#include "check/finding_list.h"

#include "formats/disk_limits.h"
#include "formats/stream_alignment.h"

#include <limits>

namespace quarn {
namespace check {

// Findings go into one shared list until the cap is reached and are only counted after that, so a
// badly damaged disk cannot grow the report without bound. finish then closes the list.
FindingList::FindingList() : findings(new LayoutFindings()), leftOut(0) {}

void FindingList::add(FindingCode code, const tavo::String& message, std::uint64_t start, std::uint64_t length) {
  if (findings->getCount() >= limits::kMaxFindings) {
    ++leftOut;
    return;
  }
  append(code, message, start, length);
}

tavo::P<LayoutFindings> FindingList::finish() {
  if (leftOut != 0) {
    // Calls append directly, since add would count this closing entry as one more left out; the
    // list can therefore hold one finding beyond the cap.
    append(FindingCode::CheckFindingsTruncated,
           tavo::String("Further findings left out: ") + decimal(leftOut).c_str() + ".", 0, 0);
  }
  return findings;
}

void FindingList::append(FindingCode code, const tavo::String& message, std::uint64_t start, std::uint64_t length) {
  const FindingCodeEntry& entry = entryOf(code);
  findings->append(
      tavo::P<CLayoutFinding>(new CLayoutFinding(entry.severity, entry.code, message, start, length)));
}

bool CheckedDisk::hasBlock(std::uint64_t block) const {
  // The second test keeps block * blockSize in readBlock from wrapping: with 512-byte blocks the
  // highest block accepted is 2^55 - 1.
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
