// TBuffer: aligned storage, used size and copies.
#include <tavo/buffer.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks the storage of TBuffer by filling it with a known byte pattern, changing its size,
// alignment or owner, and looking for the pattern again. countingBytes writes the pattern and
// holdsCountingBytes compares a prefix of it, so the two must use the same formula. isAligned
// tests the address itself, since moving the data to an aligned place must not disturb the bytes.
bool isAligned(const void* data, std::size_t align) { return reinterpret_cast<std::uintptr_t>(data) % align == 0; }

// size bytes counting up from 1.
tavo::TBuffer<unsigned char> countingBytes(std::size_t size) {
  tavo::TBuffer<unsigned char> buffer(size, -1);
  for (std::size_t index = 0; index < size; ++index) {
    // The pattern repeats after 256 bytes: index 254 holds 255, index 255 holds 0 and index 256
    // holds 1 again.
    buffer.getData()[index] = static_cast<unsigned char>(index + 1);
  }
  return buffer;
}

bool holdsCountingBytes(const tavo::TBuffer<unsigned char>& buffer, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index) {
    if (buffer.getData()[index] != static_cast<unsigned char>(index + 1)) {
      return false;
    }
  }
  return true;
}

TEST(BufferTest, NewBufferIsZeroed) {
  tavo::TBuffer<std::uint32_t> buffer(100, -1);
  ASSERT_EQ(100u, buffer.getUsed());
  EXPECT_EQ(400u, buffer.getUsedBytes());
  for (std::size_t index = 0; index < buffer.getUsed(); ++index) {
    EXPECT_EQ(0u, buffer.getData()[index]);
  }
  EXPECT_EQ(nullptr, tavo::TBuffer<unsigned char>().getData());
}

TEST(BufferTest, AlignmentMovesTheDataAndKeepsTheBytes) {
  for (std::size_t align : {512u, 4096u, 65536u}) {
    tavo::TBuffer<unsigned char> buffer = countingBytes(1000);
    buffer.setAllocAlignBytes(align);
    EXPECT_TRUE(isAligned(buffer.getData(), align)) << align;
    EXPECT_TRUE(holdsCountingBytes(buffer, 1000)) << align;
    // The alignment set once has to survive a later growth, and also the alloc of 3 elements
    // below.
    buffer.setUsed(5000);
    EXPECT_TRUE(isAligned(buffer.getData(), align)) << align;
    buffer.alloc(3);
    EXPECT_TRUE(isAligned(buffer.getData(), align)) << align;
  }
  tavo::TBuffer<unsigned char> fromStart(512, 4096);
  EXPECT_TRUE(isAligned(fromStart.getData(), 4096));
  // 3000 is not a power of two, which an alignment has to be.
  EXPECT_THROW(fromStart.setAllocAlignBytes(3000), tavo::CInvalidArgError);
}

TEST(BufferTest, SetUsedKeepsBytesAndZeroesGrowth) {
  tavo::TBuffer<unsigned char> buffer = countingBytes(8);
  // Shrinking first leaves the old values 5 and 6 just behind the used part. Growing to 6 must
  // clear them instead of bringing them back.
  buffer.setUsed(4);
  EXPECT_EQ(4u, buffer.getUsed());
  buffer.setUsed(6);
  EXPECT_TRUE(holdsCountingBytes(buffer, 4));
  EXPECT_EQ(0, buffer.getData()[4]);
  EXPECT_EQ(0, buffer.getData()[5]);
  buffer.setUsed(10000);
  EXPECT_TRUE(holdsCountingBytes(buffer, 4));
  for (std::size_t index = 4; index < 10000; ++index) {
    ASSERT_EQ(0, buffer.getData()[index]) << index;
  }
}

TEST(BufferTest, CopiesAreIndependent) {
  tavo::TBuffer<unsigned char> original = countingBytes(64);
  original.setAllocAlignBytes(4096);
  tavo::TBuffer<unsigned char> copy(original);
  tavo::TBuffer<unsigned char> assigned;
  assigned = original;
  // The write comes after both copies: if either shared storage with the original, its first byte
  // would be 0xEE instead of 1 and the pattern check would fail.
  original.getData()[0] = 0xEE;
  for (const tavo::TBuffer<unsigned char>* buffer : {&copy, &assigned}) {
    EXPECT_EQ(64u, buffer->getUsed());
    EXPECT_TRUE(holdsCountingBytes(*buffer, 64));
    EXPECT_TRUE(isAligned(buffer->getData(), 4096));
  }
}

TEST(BufferTest, AllocAlignedGivesZeroedAlignedStorage) {
  for (std::size_t align : {1u, 8u, 64u, 4096u}) {
    unsigned char* bytes = static_cast<unsigned char*>(tavo::allocAligned(333, align));
    EXPECT_TRUE(isAligned(bytes, align));
    for (std::size_t index = 0; index < 333; ++index) {
      ASSERT_EQ(0, bytes[index]);
    }
    tavo::freeAligned(bytes);
  }
  tavo::freeAligned(nullptr);
  // Adding 4096 to SIZE_MAX - 8 wraps round to 4087, so an unchecked sum would allocate a small
  // block instead of throwing.
  EXPECT_THROW(tavo::allocAligned(SIZE_MAX - 8, 4096), std::bad_alloc);
}

}  // namespace
