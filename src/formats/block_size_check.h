// The bound on a caller's block size, checked before the block size sizes a read or a buffer.
#pragma once

#include "formats/disk_limits.h"

#include <tavo/errors.h>
#include <tavo/string.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace quarn {

// Refuses block sizes outside the logical sector sizes that disks use.
inline void checkBlockSize(const char* functionName, int blockSize) {
  if (blockSize < static_cast<int>(limits::kMinBlockSize) || blockSize > static_cast<int>(limits::kMaxBlockSize)) {
    throw tavo::CInvalidArgError(functionName, "blockSize is out of range",
                                 tavo::CProps().add("blockSize", tavo::String::format("%d", blockSize)));
  }
}

// A geometry's block size as the int the sector parsers take, refused as checkBlockSize refuses it.
inline int checkedBlockSize(const char* functionName, std::uint64_t geometryBlockSize) {
  int blockSize = static_cast<int>(std::min<std::uint64_t>(geometryBlockSize, INT_MAX));
  checkBlockSize(functionName, blockSize);
  return blockSize;
}

}  // namespace quarn
