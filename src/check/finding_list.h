// The findings of one examination as they are gathered, bounded in number, and the disk they concern.
#pragma once

#include "check/finding_code.h"

#include <quarn/layout_check.h>
#include <quarn/tables.h>

#include <tavo/buffer.h>
#include <tavo/streams.h>
#include <tavo/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarn {
namespace check {

class FindingList {
 public:
  FindingList();

  // A finding of the code's severity; past limits::kMaxFindings only counted.
  void add(FindingCode code, const tavo::String& message, std::uint64_t start = 0, std::uint64_t length = 0);
  // The findings, closed by one "check-findings-truncated" warning when some were left out.
  tavo::P<LayoutFindings> finish();

 private:
  void append(FindingCode code, const tavo::String& message, std::uint64_t start, std::uint64_t length);

  tavo::P<LayoutFindings> findings;
  std::uint64_t leftOut;
};

// The disk under examination: its stream, whose byte 0 is block 0, and its geometry.
struct CheckedDisk {
  tavo::IInStream& stream;
  std::uint64_t blockSize;
  std::uint64_t lengthBlocks;
  // The GPT a reader loaded from this disk, whose entry array the check takes in place of reading it again; null
  // where there is none.
  const CGPTPartitionTable* loadedGPT;

  // Whether block lies on the disk and its byte offset can be computed.
  bool hasBlock(std::uint64_t block) const;
  // One block read at its offset; the caller keeps block on the disk (hasBlock).
  tavo::TBuffer<unsigned char> readBlock(std::uint64_t block) const;
};

// Decimal text of a block number or count.
std::string decimal(std::uint64_t value);

}  // namespace check
}  // namespace quarn
