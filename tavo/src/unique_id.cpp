// CUniqueID: GUID bytes in text order, their on-disk little-endian form and their text.
#include <tavo/unique_id.h>

#include <tavo/errors.h>

#include <algorithm>
#include <cstring>

namespace tavo {

namespace {

// The text form: 8-4-4-4-12 hexadecimal digits, dashes at offsets 8, 13, 18 and 23 (the bits of this mask).
const std::size_t kTextLength = 36;
const std::uint64_t kDashOffsetMask = (1ull << 8) | (1ull << 13) | (1ull << 18) | (1ull << 23);

// Reverses the first three groups (4, 2 and 2 bytes), which turns either byte order into the other.
CUniqueID::Bytes swapLeadingGroups(const std::uint8_t* bytes) {
  static constexpr std::uint8_t kSourceOf[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  CUniqueID::Bytes swapped;
  for (std::size_t index = 0; index < swapped.size(); ++index) {
    swapped[index] = bytes[kSourceOf[index]];
  }
  return swapped;
}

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

bool CUniqueID::isZero() const noexcept {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

// Two digits per byte, and a dash before bytes 4, 6, 8 and 10.
String CUniqueID::toString() const {
  static const wchar_t kHexDigits[] = L"0123456789ABCDEF";
  wchar_t text[kTextLength + 1];
  wchar_t* next = text;
  for (std::size_t byteIndex = 0; byteIndex < bytes.size(); ++byteIndex) {
    if (byteIndex == 4 || byteIndex == 6 || byteIndex == 8 || byteIndex == 10) {
      *next++ = L'-';
    }
    *next++ = kHexDigits[bytes[byteIndex] >> 4];
    *next++ = kHexDigits[bytes[byteIndex] & 0x0F];
  }
  *next = L'\0';
  // Built from the terminated text, wxString makes its buffer in one step; given a length, it assigns in several.
  return String(text);
}

bool CUniqueID::operator==(const CUniqueID& other) const noexcept { return bytes == other.bytes; }

bool CUniqueID::operator!=(const CUniqueID& other) const noexcept { return bytes != other.bytes; }

bool CUniqueID::operator<(const CUniqueID& other) const noexcept { return bytes < other.bytes; }

}  // namespace tavo
