// MD5 as RFC 1321 gives it: 64-byte blocks of little-endian words, four rounds of sixteen steps each.
#include "filesystems/probe/md5_digest.h"

#include "filesystems/probe/superblock_fields.h"

#include <cstdint>
#include <vector>

namespace quarn {
namespace {

// Hashes a byte range held in memory into 16 bytes. md5Digest pads a copy of the input to whole
// blocks and passes them in order to addBlock, which folds each into four 32-bit state words.
// Those words, written out low byte first, are the digest. Nothing is kept between calls, so the
// whole message must be given at once.
constexpr std::size_t kBlockBytes = 64;

// Each step's left rotation, four per round.
constexpr unsigned kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32), as the RFC tabulates it.
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// shift must lie within 1 to 31, as a shift by 32 is undefined; kShifts keeps it within 4 to 23.
std::uint32_t rotateLeft(std::uint32_t value, unsigned shift) {
  return (value << shift) | (value >> (32 - shift));
}

void addBlock(std::uint32_t (&state)[4], const unsigned char* block) {
  std::uint32_t a = state[0];
  std::uint32_t b = state[1];
  std::uint32_t c = state[2];
  std::uint32_t d = state[3];
  for (unsigned step = 0; step < 64; ++step) {
    unsigned round = step / 16;
    std::uint32_t mixed = 0;
    unsigned word = 0;
    if (round == 0) {
      mixed = (b & c) | (~b & d);
      word = step;
    } else if (round == 1) {
      mixed = (d & b) | (~d & c);
      // The odd factor makes the round take each of the sixteen words once: step 16 gives 81 % 16
      // = 1, step 17 gives 6.
      word = (5 * step + 1) % 16;
    } else if (round == 2) {
      mixed = b ^ c ^ d;
      word = (3 * step + 5) % 16;
    } else {
      mixed = c ^ (b | ~d);
      word = (7 * step) % 16;
    }
    std::uint32_t next = b + rotateLeft(a + mixed + kSines[step] + le::load32(block + 4 * word),
                                        kShifts[round][step % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // state still holds the values from before this block; adding them, modulo 2^32, chains the
  // blocks, so their order matters.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

std::array<unsigned char, 16> md5Digest(const unsigned char* bytes, std::size_t count) {
  // The message, a 1 bit, zeros up to 8 bytes short of a whole block, and the message's length in bits.
  std::vector<unsigned char> message(bytes, bytes + count);
  message.push_back(0x80);
  // Three input bytes grow to 4 with the marker, then to 56, one block in all; 56 input bytes grow
  // to 57, then to 120, which makes two blocks.
  while (message.size() % kBlockBytes != kBlockBytes - 8) {
    message.push_back(0);
  }
  // Taken from count, not from message.size(), which by now includes the padding.
  std::uint64_t bits = static_cast<std::uint64_t>(count) * 8;
  for (unsigned i = 0; i < 8; ++i) {
    message.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }
  std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (std::size_t offset = 0; offset < message.size(); offset += kBlockBytes) {
    addBlock(state, message.data() + offset);
  }
  std::array<unsigned char, 16> digest{};
  for (unsigned i = 0; i < 16; ++i) {
    digest[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
  }
  return digest;
}

}  // namespace quarn
