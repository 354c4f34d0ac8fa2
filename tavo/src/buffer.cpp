// Aligned storage for TBuffer, zeroed or not, from plain malloc on every platform.
#include <tavo/buffer.h>

#include <cstdlib>

namespace tavo {

void* allocAligned(std::size_t bytes, std::size_t align) {
  void* aligned = allocAlignedForOverwrite(bytes, align);
  std::memset(aligned, 0, bytes);
  return aligned;
}

// The block is over-allocated by the alignment plus one pointer; the pointer malloc gave sits just before the
// aligned start, where freeAligned finds it.
void* allocAlignedForOverwrite(std::size_t bytes, std::size_t align) {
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
  unsigned char* raw = static_cast<unsigned char*>(std::malloc(bytes + overhead));
  if (raw == nullptr) {
    throw std::bad_alloc();
  }
  std::uintptr_t firstFree = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  std::size_t padding = static_cast<std::size_t>((align - firstFree % align) % align);
  unsigned char* aligned = raw + sizeof(void*) + padding;
  std::memcpy(aligned - sizeof(void*), &raw, sizeof(void*));
  return aligned;
}

void freeAligned(void* memory) noexcept {
  if (memory == nullptr) {
    return;
  }
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<unsigned char*>(memory) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

}  // namespace tavo
