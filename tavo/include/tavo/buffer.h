// TBuffer: a growable array of plain values whose storage can be aligned for unbuffered device I/O.
#pragma once

#include <tavo/errors.h>
#include <tavo/export.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace tavo {

// Zeroed storage of bytes bytes at a multiple of align (a power of two); throws std::bad_alloc.
TAVO_API void* allocAligned(std::size_t bytes, std::size_t align);
// The same storage left as malloc gives it, for bytes that are written before they are read.
TAVO_API void* allocAlignedForOverwrite(std::size_t bytes, std::size_t align);
TAVO_API void freeAligned(void* memory) noexcept;

template <class T>
class TBuffer {
  static_assert(std::is_trivially_copyable<T>::value, "TBuffer holds plain values");

 public:
  TBuffer() noexcept : data(nullptr), used(0), capacity(0), alignBytes(0) {}
  // size values, all zero. allocAlignBytes -1 (or 0) keeps the allocator's own alignment.
  TBuffer(std::size_t size, int allocAlignBytes) : TBuffer() {
    setAllocAlignBytes(allocAlignBytes < 0 ? 0 : static_cast<std::size_t>(allocAlignBytes));
    alloc(size);
  }
  // size values that are not zeroed, for a buffer a read fills at once: whoever fills it fills every value, as
  // CDiskStream::read does by zeroing what the device did not deliver.
  static TBuffer forOverwrite(std::size_t size, int allocAlignBytes) {
    TBuffer buffer;
    buffer.setAllocAlignBytes(allocAlignBytes < 0 ? 0 : static_cast<std::size_t>(allocAlignBytes));
    buffer.data = buffer.allocate(size, false);
    buffer.capacity = size;
    buffer.used = size;
    return buffer;
  }
  TBuffer(const TBuffer& other) : TBuffer() {
    alignBytes = other.alignBytes;
    alloc(other.used);
    copyValues(data, other.data, other.used);
  }
  TBuffer(TBuffer&& other) noexcept
      : data(other.data), used(other.used), capacity(other.capacity), alignBytes(other.alignBytes) {
    other.data = nullptr;
    other.used = 0;
    other.capacity = 0;
  }
  ~TBuffer() { freeAligned(data); }

  TBuffer& operator=(const TBuffer& other) {
    if (this != &other) {
      TBuffer copy(other);
      swap(copy);
    }
    return *this;
  }
  TBuffer& operator=(TBuffer&& other) noexcept {
    TBuffer moved(std::move(other));
    swap(moved);
    return *this;
  }

  T* getData() noexcept { return data; }
  const T* getData() const noexcept { return data; }
  std::size_t getUsed() const noexcept { return used; }
  std::size_t getUsedBytes() const noexcept { return used * sizeof(T); }
  std::size_t getCapacity() const noexcept { return capacity; }
  std::size_t getAllocAlignBytes() const noexcept { return alignBytes; }

  // n values, all zero; the old contents are gone.
  void alloc(std::size_t n) {
    T* fresh = allocate(n);
    freeAligned(data);
    data = fresh;
    capacity = n;
    used = n;
  }
  // Used size n; values already there stay, new ones are zero.
  void setUsed(std::size_t n) {
    if (n > capacity) {
      T* fresh = allocate(n);
      copyValues(fresh, data, used);
      freeAligned(data);
      data = fresh;
      capacity = n;
    } else if (n > used) {
      std::memset(static_cast<void*>(data + used), 0, (n - used) * sizeof(T));
    }
    used = n;
  }
  // Storage from now on starts at a multiple of bytes (a power of two; 0 or 1 for no demand). Values stay.
  void setAllocAlignBytes(std::size_t bytes) {
    if (bytes > 1 && (bytes & (bytes - 1)) != 0) {
      throw CInvalidArgError("TBuffer::setAllocAlignBytes", "alignment is not a power of two",
                             CProps().add("bytes", String::fromUInt64(bytes)));
    }
    alignBytes = bytes;
    if (data != nullptr && reinterpret_cast<std::uintptr_t>(data) % effectiveAlign() != 0) {
      T* fresh = allocate(capacity);
      copyValues(fresh, data, used);
      freeAligned(data);
      data = fresh;
    }
  }
  void swap(TBuffer& other) noexcept {
    std::swap(data, other.data);
    std::swap(used, other.used);
    std::swap(capacity, other.capacity);
    std::swap(alignBytes, other.alignBytes);
  }

 private:
  std::size_t effectiveAlign() const {
    std::size_t natural = alignof(std::max_align_t);
    return alignBytes > natural ? alignBytes : natural;
  }
  T* allocate(std::size_t n, bool zeroed = true) const {
    if (n == 0) {
      return nullptr;
    }
    std::size_t align = effectiveAlign();
    if (n > (std::numeric_limits<std::size_t>::max() - align) / sizeof(T)) {
      throw std::bad_alloc();
    }
    void* memory = zeroed ? allocAligned(n * sizeof(T), align) : allocAlignedForOverwrite(n * sizeof(T), align);
    return static_cast<T*>(memory);
  }
  static void copyValues(T* to, const T* from, std::size_t n) {
    if (n != 0) {
      std::memcpy(static_cast<void*>(to), from, n * sizeof(T));
    }
  }

  T* data;
  std::size_t used;
  std::size_t capacity;
  std::size_t alignBytes;
};

}  // namespace tavo
