// A layout as its input states it, before it is placed on a target: partitions whose start or size the input may
// leave to the free space, in the input's order.
#pragma once

#include <quarn/layout_writers.h>

#include <tavo/unique_id.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn::layout_input {

// Bounds that keep hostile input from driving the work: more partitions than any table holds, names longer than a
// line, files larger than any dump.
constexpr std::size_t kMaxInputBytes = 16u * 1024 * 1024;
constexpr std::size_t kMaxPartitions = 4096;
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::uint32_t kMaxEntryCount = 65536;
constexpr std::uint32_t kMaxEntrySize = 4096;

enum class LayoutLabel { GPT, MBR };

struct ScriptPartition {
  // GPT: the entry's number from 1; MBR: slots 1 to 4, logical partitions from 5.
  unsigned entry = 0;
  // In blocks; left out: the first free block aligned to 1 MiB, and up to the next partition or the usable end.
  std::optional<std::uint64_t> start;
  std::optional<std::uint64_t> size;
  // GPT.
  tavo::CUniqueID gptType;
  // Zero where the input gives none: a random one is made.
  tavo::CUniqueID gptID;
  std::string name;
  std::uint64_t attributes = 0;
  // MBR.
  unsigned char mbrType = 0;
  bool boot = false;
};

struct LayoutScript {
  LayoutLabel label = LayoutLabel::MBR;
  // The block size the input was dumped at; 0 where it does not say.
  std::uint64_t blockSize = 0;
  // GPT: the disk GUID, zero where none is given. MBR: the disk signature. A random one is made for either where
  // the input gives none.
  tavo::CUniqueID diskID;
  std::optional<std::uint32_t> signature;
  // Entry count, entry size and first usable block as given; 0 for the default. The last usable block follows the
  // target's end.
  quarn::GPTShape shape;
  std::vector<ScriptPartition> partitions;
  // MBR entries written beside a GPT instead of the protective MBR (a hybrid MBR).
  std::vector<ScriptPartition> hybrid;
};

}  // namespace quarn::layout_input
