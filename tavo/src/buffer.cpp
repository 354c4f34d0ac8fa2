// Aligned storage for TBuffer, zeroed or not, from calloc and malloc on every platform.
#include <tavo/buffer.h>

#include <cstdlib>

namespace tavo {
namespace {

// The block is over-allocated by the alignment plus one pointer; the pointer the allocator gave sits just before
// the aligned start, where freeAligned finds it. zeroed takes the block from calloc, which hands out fresh pages
// without writing them, so that a large buffer costs only the pages that are used.
void* allocateAligned(std::size_t bytes, std::size_t align, bool zeroed) {
  if (align < alignof(void*)) {
    align = alignof(void*);
  }
  if ((align & (align - 1)) != 0) {
    throw CInvalidArgError("allocAligned", "alignment is not a power of two",
                           CProps().add("align", String::fromUInt64(align)));
  }
  std::size_t overhead = align + sizeof(void*);
  if (bytes > std::numeric_limits<std::size_t>::max() - overhead) {
    throw std::bad_alloc();
  }
  void* block = zeroed ? std::calloc(bytes + overhead, 1) : std::malloc(bytes + overhead);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  unsigned char* raw = static_cast<unsigned char*>(block);
  std::uintptr_t firstFree = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  std::size_t padding = static_cast<std::size_t>((align - firstFree % align) % align);
  unsigned char* aligned = raw + sizeof(void*) + padding;
  std::memcpy(aligned - sizeof(void*), &raw, sizeof(void*));
  return aligned;
}

}  // namespace

void* allocAligned(std::size_t bytes, std::size_t align) { return allocateAligned(bytes, align, true); }

void* allocAlignedForOverwrite(std::size_t bytes, std::size_t align) { return allocateAligned(bytes, align, false); }

void freeAligned(void* memory) noexcept {
  if (memory == nullptr) {
    return;
  }
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<unsigned char*>(memory) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

}  // namespace tavo
