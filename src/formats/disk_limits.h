// Bounds on numbers read from a disk, each applied before the number sizes an allocation, a loop or a read.
#pragma once

#include <cstdint>

namespace quarn {
namespace limits {

// The largest entry array the GPT loading reads: 64 MiB, far beyond any real table (the usual one is 16 KiB,
// the largest seen in practice 2 MiB), and within the signed 32-bit buffer size the loading works in.
constexpr std::uint64_t kMaxGptEntryArrayBytes = 64ull * 1024 * 1024;
// The smallest logical block size the readers accept: block 0 must hold the 512-byte MBR layout.
constexpr std::uint64_t kMinBlockSize = 512;
// The largest logical block size the readers accept.
constexpr std::uint64_t kMaxBlockSize = 64 * 1024;
// A GPT header is read whole up to this size, so that every header of at most one block is read whole.
constexpr std::uint32_t kMaxGptHeaderBytes = static_cast<std::uint32_t>(kMaxBlockSize);

}  // namespace limits
}  // namespace quarn
