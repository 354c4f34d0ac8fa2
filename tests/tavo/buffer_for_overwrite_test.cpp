// TBuffer::forOverwrite: storage of the asked size and alignment that a read fills, and the zero-fill of growth.
#include <tavo/buffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Fills buffers made by forOverwrite and then grows them, which shows that old bytes stay and new
// ones are zero.
TEST(BufferForOverwriteTest, HasTheSizeAndAlignmentAndGrowsWithZeros) {
  for (int align : {-1, 512, 4096}) {
    SCOPED_TRACE(align);
    auto buffer = tavo::TBuffer<unsigned char>::forOverwrite(1000, align);
    ASSERT_EQ(1000u, buffer.getUsed());
    EXPECT_EQ(1000u, buffer.getCapacity());
    // A negative alignment asks for none, so modulus 1 accepts whatever address comes back.
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(buffer.getData()) % (align < 0 ? 1 : align));
    std::memset(buffer.getData(), 0xA5, buffer.getUsed());
    buffer.setUsed(2000);
    EXPECT_EQ(0xA5, buffer.getData()[999]);
    EXPECT_EQ(0, buffer.getData()[1000]);
    EXPECT_EQ(0, buffer.getData()[1999]);
  }
}

TEST(BufferForOverwriteTest, EmptyAndImpossibleSizes) {
  EXPECT_EQ(nullptr, tavo::TBuffer<std::uint32_t>::forOverwrite(0, 512).getData());
  // With 4-byte elements this count needs about twice what size_t can hold, so an unchecked
  // multiplication would wrap.
  EXPECT_THROW(tavo::TBuffer<std::uint32_t>::forOverwrite(std::numeric_limits<std::size_t>::max() / 2, 512),
               std::bad_alloc);
}

}  // namespace
