// crc32Update against the bit-by-bit CRC-32 of the tests: every short length and the long ones at every start
// alignment, long runs of zeros among data, pieces chained at odd points, the check value and empty pieces.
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

// Runs of zeros just short of, at and past the length that is passed in steps, starting on and off a block
// boundary, with data before and after them or reaching the buffer's end: the CRC of every byte all the same.
TEST(CRC32, LongRunsOfZerosAmongDataGiveTheCRCOfEveryByte) {
  struct Case {
    std::size_t dataBefore;
    std::size_t zeros;
    std::size_t dataAfter;
  };
  const Case cases[] = {{0, 16383, 0},      {0, 16384, 0},     {0, 16385, 1},    {1, 20480, 0},
                        {1024, 20480, 128}, {4095, 24576, 4097}, {4096, 16384, 7}, {8192, 65536, 4096},
                        {1024, 2u * 1024u * 1024u - 1024u, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dataBefore) + " + " + std::to_string(c.zeros) + " zeros + " +
                 std::to_string(c.dataAfter));
    Bytes bytes = randomBytes(c.dataBefore, 11);
    bytes.resize(c.dataBefore + c.zeros, 0);
    Bytes after = randomBytes(c.dataAfter, 13);
    bytes.insert(bytes.end(), after.begin(), after.end());
    std::uint32_t expected = quarn_test::crc32Of(bytes.data(), bytes.size());
    EXPECT_EQ(crc32Update(0, bytes.data(), bytes.size()), expected);
    // Two runs in one buffer, and a run taken after a CRC that is not 0.
    Bytes twice = bytes;
    twice.insert(twice.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(crc32Update(crc32Update(0, bytes.data(), bytes.size()), bytes.data(), bytes.size()),
              quarn_test::crc32Of(twice.data(), twice.size()));
    EXPECT_EQ(crc32Update(0, twice.data(), twice.size()), quarn_test::crc32Of(twice.data(), twice.size()));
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
