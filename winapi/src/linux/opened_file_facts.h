// What the open of a regular file and the sector-size rule learned of the file, kept to answer the handle's
// questions until it first transfers data.
#pragma once

#include "image/image_sector_size.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace quarn_winapi {
namespace host {

// Before the handle has read or written, nothing it did can have changed the file: the size its open's fstat saw
// and the bytes the rule read from the file's start are still what the system would answer. A change by another
// writer in the meantime is a race the caller cannot tell from its own question having come first. The first
// transfer ends that: after it, the caller may have changed the file, or may order another writer's change after
// its read. Control calls and transfers reach these facts from several threads.
class OpenedFileFacts {
 public:
  explicit OpenedFileFacts(std::uint64_t openedSize) : sizeFromOpen(openedSize) {}
  OpenedFileFacts(const OpenedFileFacts&) = delete;
  OpenedFileFacts& operator=(const OpenedFileFacts&) = delete;

  // The size the open saw, while the handle has transferred nothing; false after.
  bool sizeBeforeTransfer(std::uint64_t& bytes) const {
    if (state.load(std::memory_order_relaxed) == kTransferred) {
      return false;
    }
    bytes = sizeFromOpen;
    return true;
  }

  // Where the rule reads the head into. Only one thread at a time fills it, and none once it is kept: the rule
  // runs under its own lock until it has found the sector size once.
  image::ImageHead& headToFill() { return head; }

  // The head the rule has read answers the first read, unless a transfer came first.
  void keepHead() {
    unsigned char untouched = kUntouched;
    state.compare_exchange_strong(untouched, kHeadKept, std::memory_order_release, std::memory_order_relaxed);
  }

  // Called before every write: the facts serve no more.
  void noteWrite() { endFacts(); }

  // Called before every read: true when this is the first transfer and the kept head holds the size bytes at
  // offset, which are then copied to buffer. Either way the facts serve no more.
  bool readFromHead(std::uint64_t offset, void* buffer, DWORD size) {
    if (endFacts() != kHeadKept || offset > head.size || size > head.size - offset) {
      return false;
    }
    std::memcpy(buffer, head.bytes.data() + offset, size);
    return true;
  }

 private:
  static constexpr unsigned char kUntouched = 0;
  static constexpr unsigned char kHeadKept = 1;
  static constexpr unsigned char kTransferred = 2;

  // The state before; after the first transfer a plain load, not a locked exchange, is all each transfer costs.
  unsigned char endFacts() {
    if (state.load(std::memory_order_relaxed) == kTransferred) {
      return kTransferred;
    }
    return state.exchange(kTransferred, std::memory_order_acq_rel);
  }

  const std::uint64_t sizeFromOpen;
  // Read by whichever transfer ends the untouched state with the head kept, and only by it.
  image::ImageHead head;
  std::atomic<unsigned char> state{kUntouched};
};

}  // namespace host
}  // namespace quarn_winapi
