// The rules a block size is held to before it sizes a read or a buffer or places an answer in blocks: the parsers'
// bound on a caller's, and the operating system readers' refusal of a drive's 0.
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

// A block size the operating system reports for the drive at drivePath, taken as the system gives it unless it is
// 0, which would place nothing: what the caller cannot do then completes the error's message.
inline std::uint64_t nonZeroReportedBlockSize(std::uint64_t reportedBlockSize, const tavo::String& drivePath,
                                              const char* whatCannotBePlaced) {
  if (reportedBlockSize == 0) {
    throw tavo::CError("The drive " + drivePath + " reports a block size of 0; " + whatCannotBePlaced);
  }
  return reportedBlockSize;
}

}  // namespace quarn
