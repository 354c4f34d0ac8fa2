// crc32Update: the CRC-32 of GPT headers and entry arrays, zlib's, with the bulk of a long buffer folded by
// carry-less multiplication where the CPU can and its long runs of zero bytes passed in a few steps. Header-only, so
// the library's readers, the layout check and the host's drive layout take their CRCs the same way.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace disk_layout {
namespace crc32_detail {

#if defined(__x86_64__) && defined(__GNUC__)

// Folding runs over whole 128-bit lanes, four of them at least; zlib takes the bytes after the last lane.
constexpr std::size_t kLaneBytes = 16;
constexpr std::size_t kFourLanesBytes = 4 * kLaneBytes;

// Each folding constant is x^e mod P, bit-reflected in 32 bits and shifted left by one, for the one-bit offset of
// a product of two reflected operands. The low half of a lane lies 64 bits further from the message end than the
// high half, hence e = distance + 32 for the one and distance - 32 for the other.
constexpr long long kFourLanesLow = 0x154442bd4;   // e = 512 + 32
constexpr long long kFourLanesHigh = 0x1c6e41596;  // e = 512 - 32
constexpr long long kOneLaneLow = 0x1751997d0;     // e = 128 + 32
constexpr long long kOneLaneHigh = 0x0ccaa009e;    // e = 128 - 32
constexpr long long kSixtyFourBits = 0x163cd6124;  // e = 64: folds 96 bits to 64
// Barrett's reduction of 64 bits to 32: the quotient x^64 / P and P itself, each bit-reflected in 33 bits.
constexpr long long kBarrettQuotient = 0x1f7011641;
constexpr long long kPolynomial = 0x1db710641;

inline __attribute__((target("pclmul,sse4.1"))) __m128i loadLane(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// lane moved on by the distance its constants stand for (low half times the low constant, high half times the
// high one) and added to next.
inline __attribute__((target("pclmul,sse4.1"))) __m128i foldLane(__m128i lane, __m128i constants, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The CRC state of a message that ends with lane: 128 bits folded to 96, 96 to 64, then Barrett's reduction.
inline __attribute__((target("pclmul,sse4.1"))) std::uint32_t reduceLane(__m128i lane) {
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i oneLaneHigh = _mm_set_epi64x(kOneLaneHigh, 0);
  const __m128i sixtyFourBits = _mm_set_epi64x(0, kSixtyFourBits);
  const __m128i barrett = _mm_set_epi64x(kBarrettQuotient, kPolynomial);
  __m128i bits96 = _mm_xor_si128(_mm_clmulepi64_si128(lane, oneLaneHigh, 0x10), _mm_srli_si128(lane, 8));
  __m128i bits64 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(bits96, low32), sixtyFourBits, 0x00),
                                 _mm_srli_si128(bits96, 4));
  __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(bits64, low32), barrett, 0x10), low32);
  __m128i remainder = _mm_xor_si128(bits64, _mm_clmulepi64_si128(quotient, barrett, 0x00));
  return static_cast<std::uint32_t>(_mm_extract_epi32(remainder, 1));
}

// The CRC state after count bytes (whole lanes, four at least) from state: four lanes folded side by side, each
// in a register of its own so that the four chains of products overlap, then into one, then the lanes left.
inline __attribute__((target("pclmul,sse4.1"))) std::uint32_t foldBytes(std::uint32_t state,
                                                                         const unsigned char* bytes, std::size_t count) {
  const __m128i fourLanes = _mm_set_epi64x(kFourLanesHigh, kFourLanesLow);
  const __m128i oneLane = _mm_set_epi64x(kOneLaneHigh, kOneLaneLow);
  __m128i lane0 = _mm_xor_si128(loadLane(bytes), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i lane1 = loadLane(bytes + kLaneBytes);
  __m128i lane2 = loadLane(bytes + 2 * kLaneBytes);
  __m128i lane3 = loadLane(bytes + 3 * kLaneBytes);
  std::size_t done = kFourLanesBytes;
  for (; count - done >= kFourLanesBytes; done += kFourLanesBytes) {
    const unsigned char* next = bytes + done;
    lane0 = foldLane(lane0, fourLanes, loadLane(next));
    lane1 = foldLane(lane1, fourLanes, loadLane(next + kLaneBytes));
    lane2 = foldLane(lane2, fourLanes, loadLane(next + 2 * kLaneBytes));
    lane3 = foldLane(lane3, fourLanes, loadLane(next + 3 * kLaneBytes));
  }
  __m128i lane = foldLane(foldLane(foldLane(lane0, oneLane, lane1), oneLane, lane2), oneLane, lane3);
  for (; count - done >= kLaneBytes; done += kLaneBytes) {
    lane = foldLane(lane, oneLane, loadLane(bytes + done));
  }
  return reduceLane(lane);
}

// One CPUID leaf, asked on the first long buffer: the compiler's own feature probe would run at every program's
// start, and under a hypervisor each CPUID it issues is a costly exit.
inline bool cpuCanFold() {
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

// Folds the whole lanes at the front of bytes into crc where the CPU can, and says how many bytes it took.
inline std::size_t foldLeadingLanes(std::uint32_t& crc, const unsigned char* bytes, std::size_t count) {
  static const bool canFold = cpuCanFold();
  if (!canFold || count < kFourLanesBytes) {
    return 0;
  }
  std::size_t folded = count - count % kLaneBytes;
  crc = ~foldBytes(~crc, bytes, folded);
  return folded;
}

#else

inline std::size_t foldLeadingLanes(std::uint32_t&, const unsigned char*, std::size_t) {
  return 0;
}

#endif

// Most of a large entry array is unused entries, all zero bytes. The CRC state after n more zero bytes is the
// state times x^(8n) modulo the polynomial, an operator zlib finds in a few steps whatever n is; runs are looked
// for in whole blocks from the start of a buffer.
constexpr std::size_t kZeroBlockBytes = 4096;
// A shorter run is cheaper folded than passed: finding the operator costs some thousand instructions.
constexpr std::size_t kMinZeroRunBytes = 4 * kZeroBlockBytes;
// memcmp against zeros: the C library's own, tuned to the CPU, stops at the first byte with data.
inline bool isZeroBlock(const unsigned char* bytes) {
  static const unsigned char kZeroBlock[kZeroBlockBytes] = {};
  return std::memcmp(bytes, kZeroBlock, kZeroBlockBytes) == 0;
}

// The bytes of the whole zero blocks at the front of the count bytes at bytes.
inline std::size_t leadingZeroBytes(const unsigned char* bytes, std::size_t count) {
  std::size_t run = 0;
  while (count - run >= kZeroBlockBytes && isZeroBlock(bytes + run)) {
    run += kZeroBlockBytes;
  }
  return run;
}

// zlib counts the zeros in a z_off_t, 32 bits on some platforms: longer runs go in steps of this many.
constexpr std::size_t kMaxZeroStepBytes = std::size_t{1} << 30;

// The CRC of the bytes that gave crc followed by count zero bytes: the state is crc inverted, and so is the result.
inline std::uint32_t crcAfterZeros(std::uint32_t crc, std::size_t count) {
  for (std::size_t left = count; left != 0;) {
    std::size_t step = std::min(left, kMaxZeroStepBytes);
    uLong shift = crc32_combine_gen(static_cast<z_off_t>(step));
    crc = static_cast<std::uint32_t>(crc32_combine_op(static_cast<std::uint32_t>(~crc), 0xFFFFFFFFu, shift));
    left -= step;
  }
  return crc;
}

// The CRC of the bytes that gave crc followed by count bytes, every one of them taken.
inline std::uint32_t crcAfterBytes(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
  std::size_t folded = foldLeadingLanes(crc, bytes, count);
  return static_cast<std::uint32_t>(crc32_z(crc, bytes + folded, count - folded));
}

}  // namespace crc32_detail

// The CRC-32 (reflected 0x04C11DB7, initial and final value ~0) of the bytes that gave crc followed by count
// more, so that crc32Update(crc32Update(0, a), b) is the CRC of a then b; on the way, each stretch of the bytes
// goes to visit(stretch, offset, length) in order, stretch null for a run of zeros that was passed unread. An
// empty piece leaves crc as it is and visits nothing.
template <class VisitStretch>
std::uint32_t crc32UpdateVisiting(std::uint32_t crc, const unsigned char* bytes, std::size_t count,
                                  VisitStretch visit) {
  // zlib answers 0 for a null buffer whatever crc it is given; an empty piece must not restart the CRC.
  if (bytes == nullptr || count == 0) {
    return crc;
  }
  // taken: the bytes in crc so far; block: the next block to look at. Each block is looked at once, and a run of
  // zero blocks ends at a block with data, which is then passed too.
  std::size_t taken = 0;
  std::size_t block = 0;
  while (count - block >= crc32_detail::kMinZeroRunBytes) {
    std::size_t zeros = crc32_detail::leadingZeroBytes(bytes + block, count - block);
    if (zeros >= crc32_detail::kMinZeroRunBytes) {
      if (block != taken) {
        crc = crc32_detail::crcAfterBytes(crc, bytes + taken, block - taken);
        visit(bytes + taken, taken, block - taken);
      }
      crc = crc32_detail::crcAfterZeros(crc, zeros);
      visit(static_cast<const unsigned char*>(nullptr), block, zeros);
      taken = block + zeros;
    }
    block = std::min(count, block + zeros + crc32_detail::kZeroBlockBytes);
  }
  if (count != taken) {
    crc = crc32_detail::crcAfterBytes(crc, bytes + taken, count - taken);
    visit(bytes + taken, taken, count - taken);
  }
  return crc;
}

inline std::uint32_t crc32Update(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
  return crc32UpdateVisiting(crc, bytes, count, [](const unsigned char*, std::size_t, std::size_t) {});
}

}  // namespace disk_layout
