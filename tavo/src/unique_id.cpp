// CUniqueID: GUID bytes in text order, their on-disk little-endian form and their text.
#include <tavo/unique_id.h>

#include <tavo/errors.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

namespace tavo {

namespace {

// The text form: 8-4-4-4-12 hexadecimal digits, dashes at offsets 8, 13, 18 and 23 (the bits of this mask).
const std::size_t kTextLength = 36;
const std::uint64_t kDashOffsetMask = (1ull << 8) | (1ull << 13) | (1ull << 18) | (1ull << 23);

// Reverses the first three groups (4, 2 and 2 bytes), which turns either byte order into the other.
CUniqueID::Bytes swapLeadingGroups(const std::uint8_t* bytes) {
  CUniqueID::Bytes swapped;
  std::memcpy(swapped.data(), bytes, swapped.size());
  std::swap(swapped[0], swapped[3]);
  std::swap(swapped[1], swapped[2]);
  std::swap(swapped[4], swapped[5]);
  std::swap(swapped[6], swapped[7]);
  return swapped;
}

// The two upper-case hexadecimal digits of every byte value, so that the text takes one look-up per byte.
struct HexPairs {
  wchar_t digits[256][2];
};

constexpr HexPairs makeHexPairs() {
  HexPairs pairs{};
  const wchar_t hexDigits[] = L"0123456789ABCDEF";
  for (int value = 0; value < 256; ++value) {
    pairs.digits[value][0] = hexDigits[value >> 4];
    pairs.digits[value][1] = hexDigits[value & 0x0F];
  }
  return pairs;
}

constexpr HexPairs kHexPairs = makeHexPairs();

// The bytes of the five groups of the text form.
constexpr std::size_t kGroupBytes[] = {4, 2, 2, 2, 6};

int hexDigitValue(wchar_t digit) {
  if (digit >= L'0' && digit <= L'9') {
    return digit - L'0';
  }
  if (digit >= L'A' && digit <= L'F') {
    return digit - L'A' + 10;
  }
  if (digit >= L'a' && digit <= L'f') {
    return digit - L'a' + 10;
  }
  return -1;
}

bool isDashOffset(std::size_t offset) {
  return ((kDashOffsetMask >> offset) & 1) != 0;
}

[[noreturn]] void throwNotAGUID(const String& text) {
  throw CInvalidArgError("CUniqueID::fromString", "not a GUID text", CProps().add("text", text));
}

}  // namespace

CUniqueID::CUniqueID() noexcept : bytes() {}

CUniqueID CUniqueID::fromFields(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                                const std::uint8_t data4[8]) {
  CUniqueID id;
  for (int index = 0; index < 4; ++index) {
    id.bytes[index] = static_cast<std::uint8_t>(data1 >> (24 - 8 * index));
  }
  id.bytes[4] = static_cast<std::uint8_t>(data2 >> 8);
  id.bytes[5] = static_cast<std::uint8_t>(data2);
  id.bytes[6] = static_cast<std::uint8_t>(data3 >> 8);
  id.bytes[7] = static_cast<std::uint8_t>(data3);
  std::copy(data4, data4 + 8, id.bytes.begin() + 8);
  return id;
}

CUniqueID CUniqueID::fromBytesLittleEndian(const std::uint8_t* littleEndianBytes) {
  CUniqueID id;
  id.initFromBytesLittleEndian(littleEndianBytes);
  return id;
}

void CUniqueID::initFromBytesLittleEndian(const std::uint8_t* littleEndianBytes) {
  bytes = swapLeadingGroups(littleEndianBytes);
}

CUniqueID CUniqueID::fromString(const String& text) {
  const wchar_t* wide = text.toWChar();
  std::size_t length = text.getLength();
  if (length == kTextLength + 2 && wide[0] == L'{' && wide[length - 1] == L'}') {
    ++wide;
    length -= 2;
  }
  if (length != kTextLength) {
    throwNotAGUID(text);
  }
  CUniqueID id;
  std::size_t nibble = 0;
  for (std::size_t offset = 0; offset < kTextLength; ++offset) {
    if (isDashOffset(offset)) {
      if (wide[offset] != L'-') {
        throwNotAGUID(text);
      }
      continue;
    }
    int value = hexDigitValue(wide[offset]);
    if (value < 0) {
      throwNotAGUID(text);
    }
    id.bytes[nibble / 2] = static_cast<std::uint8_t>(id.bytes[nibble / 2] << 4 | value);
    ++nibble;
  }
  return id;
}

CUniqueID::Bytes CUniqueID::toBytesLittleEndian() const { return swapLeadingGroups(bytes.data()); }

const CUniqueID::Bytes& CUniqueID::getBytes() const noexcept { return bytes; }

CUniqueID CUniqueID::newRandom() {
  std::random_device source;
  CUniqueID id;
  for (std::size_t index = 0; index < id.bytes.size(); index += 4) {
    std::uint32_t word = source();
    for (std::size_t byte = 0; byte < 4; ++byte) {
      id.bytes[index + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
    }
  }
  // Text order: the version is the high nibble of byte 6, the variant the two high bits of byte 8.
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

bool CUniqueID::isZero() const noexcept {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

String CUniqueID::toString() const {
  wchar_t text[kTextLength + 1];
  wchar_t* next = text;
  const std::uint8_t* byte = bytes.data();
  for (std::size_t group = 0; group < sizeof(kGroupBytes) / sizeof(kGroupBytes[0]); ++group) {
    if (group != 0) {
      *next++ = L'-';
    }
    for (std::size_t index = 0; index < kGroupBytes[group]; ++index, ++byte) {
      *next++ = kHexPairs.digits[*byte][0];
      *next++ = kHexPairs.digits[*byte][1];
    }
  }
  *next = L'\0';
  // Built from the terminated text, wxString makes its buffer in one step; given a length, it assigns in several.
  return String(text);
}

bool CUniqueID::operator==(const CUniqueID& other) const noexcept { return bytes == other.bytes; }

bool CUniqueID::operator!=(const CUniqueID& other) const noexcept { return bytes != other.bytes; }

bool CUniqueID::operator<(const CUniqueID& other) const noexcept { return bytes < other.bytes; }

}  // namespace tavo
