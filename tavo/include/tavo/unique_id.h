// CUniqueID: a 16-byte GUID.
#pragma once

#include <tavo/export.h>
#include <tavo/string.h>

#include <array>
#include <cstdint>

namespace tavo {

// Held in the order of its text form: the first three groups big-endian, as they are read aloud.
class TAVO_API CUniqueID {
 public:
  typedef std::array<std::uint8_t, 16> Bytes;

  // All zero.
  CUniqueID() noexcept;
  // From a Windows GUID (any struct with Data1, Data2, Data3 and Data4[8]).
  template <class WindowsGUID>
  static CUniqueID fromGUID(const WindowsGUID& guid) {
    return fromFields(guid.Data1, guid.Data2, guid.Data3, guid.Data4);
  }
  static CUniqueID fromFields(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                              const std::uint8_t data4[8]);
  // From 16 bytes in the on-disk order of UEFI and Windows: the first three groups little-endian.
  static CUniqueID fromBytesLittleEndian(const std::uint8_t* bytes);
  void initFromBytesLittleEndian(const std::uint8_t* bytes);
  // Parses the text form, with or without braces, in either case; throws CInvalidArgError on anything else.
  static CUniqueID fromString(const String& text);
  // A new random GUID of version 4 (122 random bits, the version and the variant of RFC 4122), from the system's
  // source of random numbers.
  static CUniqueID newRandom();

  // The on-disk byte order (first three groups little-endian).
  Bytes toBytesLittleEndian() const;
  const Bytes& getBytes() const noexcept;
  bool isZero() const noexcept;
  // 36 characters, upper-case hexadecimal in groups 8-4-4-4-12 without braces,
  // as in "C12A7328-F81F-11D2-BA4B-00A0C93EC93B". Stable: applications store it.
  String toString() const;

  bool operator==(const CUniqueID& other) const noexcept;
  bool operator!=(const CUniqueID& other) const noexcept;
  bool operator<(const CUniqueID& other) const noexcept;

 private:
  Bytes bytes;
};

}  // namespace tavo
