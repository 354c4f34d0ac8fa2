// The blocks a GPT's own structures occupy, as the loading claims them in a table's extents.
#pragma once

#include <disk_layout/block_range.h>

#include <cstdint>

namespace quarn {
namespace gpt {

using disk_layout::BlockRange;

// The protective MBR, the primary header and the array from block 0, the array at least as large as the room the
// layout reserves for it.
BlockRange frontArea(std::uint64_t arrayBlocks, std::uint64_t blockSize);
// The alternate array and header at the end of the disk, as large as the front's array; on a disk shorter than
// that area it starts at block 0.
BlockRange backupArea(std::uint64_t arrayBlocks, std::uint64_t blockSize, std::uint64_t diskLengthBlocks);

}  // namespace gpt
}  // namespace quarn
