// crc32Update against the bit-by-bit CRC-32 of the tests: every short length and the long ones at every start
// alignment, pieces chained at odd points, the check value and empty pieces.
#include "support/sector_builder.h"

#include "formats/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using quarn::crc32Update;
using quarn_test::Bytes;

Bytes randomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  for (unsigned char& byte : bytes) {
    byte = static_cast<unsigned char>(generator());
  }
  return bytes;
}

// The CRC of bytes placed alignment bytes into a buffer that ends where they end, so that a read past them is seen.
std::uint32_t crcAtAlignment(const Bytes& bytes, std::size_t alignment) {
  Bytes placed(alignment + bytes.size());
  std::copy(bytes.begin(), bytes.end(), placed.begin() + static_cast<std::ptrdiff_t>(alignment));
  return crc32Update(0, placed.data() + alignment, bytes.size());
}

TEST(CRC32, GivesTheCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(crc32Update(0, reinterpret_cast<const unsigned char*>(check.data()), check.size()), 0xCBF43926u);
}

TEST(CRC32, MatchesTheBitwiseCRCAtEveryLengthAndAlignment) {
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 300; ++length) {
    lengths.push_back(length);
  }
  for (std::size_t length : {4096u, 16384u + 13u, 2u * 1024u * 1024u + 7u}) {
    lengths.push_back(length);
  }
  for (std::size_t length : lengths) {
    Bytes bytes = randomBytes(length, static_cast<std::uint32_t>(length));
    std::uint32_t expected = quarn_test::crc32Of(bytes.data(), bytes.size());
    for (std::size_t alignment = 0; alignment < 16; ++alignment) {
      ASSERT_EQ(crcAtAlignment(bytes, alignment), expected) << length << " bytes at alignment " << alignment;
    }
  }
}

// Three pieces cut at every pair of points around the lane and four-lane sizes give the CRC of the whole.
TEST(CRC32, ChainedPiecesGiveTheCRCOfTheWhole) {
  Bytes bytes = randomBytes(1000, 7);
  std::uint32_t whole = quarn_test::crc32Of(bytes.data(), bytes.size());
  const std::size_t cuts[] = {0, 1, 3, 15, 16, 17, 63, 64, 65, 79, 80, 127, 333, 935, 999, 1000};
  for (std::size_t first : cuts) {
    for (std::size_t second : cuts) {
      if (second < first) {
        continue;
      }
      std::uint32_t crc = crc32Update(0, bytes.data(), first);
      crc = crc32Update(crc, bytes.data() + first, second - first);
      crc = crc32Update(crc, bytes.data() + second, bytes.size() - second);
      ASSERT_EQ(crc, whole) << "cut at " << first << " and " << second;
    }
  }
}

TEST(CRC32, EmptyPieceLeavesTheCRCAsItIs) {
  const unsigned char byte = 0x5A;
  EXPECT_EQ(crc32Update(0, nullptr, 0), 0u);
  EXPECT_EQ(crc32Update(0xDEADBEEF, nullptr, 0), 0xDEADBEEFu);
  EXPECT_EQ(crc32Update(0xDEADBEEF, &byte, 0), 0xDEADBEEFu);
}

}  // namespace
