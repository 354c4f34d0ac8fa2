// Bounds on numbers read from a disk, each applied before the number sizes an allocation, a loop or a read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn {
namespace limits {

// The largest entry array the GPT loading reads: below 2 GiB, the signed 32-bit array size of the format's
// loading. The array is read piece by piece, so this bounds the walk, never an allocation.
constexpr std::uint64_t kMaxGptEntryArrayBytes = 0x7FFFFFFF;
// The entry array is read in pieces of at most this many bytes (rounded to whole blocks): small enough that a
// large array costs a process little memory, large enough that the 2 MiB of 16384 entries take eight reads.
constexpr std::uint64_t kGptEntryArrayPieceBytes = 256 * 1024;
// The largest entry CGPTPartitionTableEntry::load holds: 64 MiB, far beyond the 128 bytes of every real entry.
constexpr std::uint64_t kMaxGptEntryBytes = 64ull * 1024 * 1024;
// The smallest logical block size the readers accept: block 0 must hold the 512-byte MBR layout.
constexpr std::uint64_t kMinBlockSize = 512;
// The largest logical block size the readers accept.
constexpr std::uint64_t kMaxBlockSize = 64 * 1024;
// A GPT header is read whole up to this size, so that every header of at most one block is read whole.
constexpr std::uint32_t kMaxGptHeaderBytes = static_cast<std::uint32_t>(kMaxBlockSize);

// The drive layout is asked into 1 MiB first, far beyond most disks (a GPT has 128 entries as a rule): the
// 48-byte layout header and 7281 entries of 144 bytes.
constexpr std::uint64_t kDriveLayoutBufferBytes = 0x100000;
// When that is too small, the layout is asked once more into this much: 116508 entries, more than the 32768 of
// the largest entry array the Linux kernel reads and the about 101800 of the longest EBR chain its limits let
// through (255 partitions, at most 100 records in a row without one). The system does not say how much it needs,
// so the second ask takes the cap; its untouched pages cost nothing.
constexpr std::uint64_t kMaxDriveLayoutBufferBytes = 16 * 0x100000;
constexpr std::uint64_t kDriveLayoutHeaderBytes = 48;
constexpr std::uint64_t kDriveLayoutEntryBytes = 144;
constexpr std::uint64_t kMaxDriveLayoutEntries =
    (kMaxDriveLayoutBufferBytes - kDriveLayoutHeaderBytes) / kDriveLayoutEntryBytes;
// A volume lies on a handful of disks (a spanned or striped volume on a few dozen at most), so a count beyond this
// is a broken answer, and the buffer asked for again never grows past about 1.5 MiB on the system's word.
constexpr std::uint64_t kMaxVolumeDiskExtents = 65536;
constexpr std::uint64_t kMaxVolumeDiskExtentsBytes = kMaxVolumeDiskExtents * 24 + 32;

// The largest entry array the layout check reads: 16 MiB, 131072 entries of 128 bytes, far beyond the 16 KiB of
// real tables. It bounds the time a hostile header can make the check spend, and the used entries it keeps.
constexpr std::uint64_t kMaxCheckedEntryArrayBytes = 16 * 1024 * 1024;
// The largest entry array the GPT writer and the repairs lay out: as large as the layout check reads, so that
// every table written can be checked, and held whole in memory.
constexpr std::uint64_t kMaxWrittenEntryArrayBytes = kMaxCheckedEntryArrayBytes;
// A hostile table can fail every check of every entry; past this many findings the layout check keeps a count.
constexpr std::size_t kMaxFindings = 256;

}  // namespace limits
}  // namespace quarn
