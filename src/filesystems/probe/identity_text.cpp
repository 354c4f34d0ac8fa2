// Labels and identifiers of file systems as text.
#include "filesystems/probe/identity_text.h"

#include "filesystems/probe/superblock_fields.h"

#include <tavo/string.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace quarn {
namespace {

// Turns identity fields as they are stored on disk into text for the probes. Identifiers that are
// all zero become an empty string, while labels are cut at their first NUL and then trimmed. No
// function keeps state or checks its pointer, so the caller must have the whole field readable.
constexpr std::size_t kUUIDBytes = 16;

std::string withoutTrailingSpaces(std::string text) {
  // For empty or all-space text the search gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string uuidText(const unsigned char* bytes) {
  if (std::all_of(bytes, bytes + kUUIDBytes, [](unsigned char byte) { return byte == 0; })) {
    return std::string();
  }
  std::string text;
  for (std::size_t i = 0; i < kUUIDBytes; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(bytes[i]));
    text += digits;
    // Hyphens follow the 4th, 6th, 8th and 10th bytes.
    if (i == 3 || i == 5 || i == 7 || i == 9) {
      text += '-';
    }
  }
  return text;
}

std::string volumeIDText(std::uint32_t volumeID) {
  if (volumeID == 0) {
    return std::string();
  }
  char text[16];
  // The high half comes first: 0x1234ABCD gives "1234-ABCD".
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(volumeID >> 16),
                static_cast<unsigned>(volumeID & 0xFFFF));
  return text;
}

std::string serialNumberText(std::uint64_t serial) {
  if (serial == 0) {
    return std::string();
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIX64, serial);
  return text;
}

std::string byteLabelText(const unsigned char* bytes, std::size_t byteCount) {
  // Without a NUL, end is the field's end, so a label filling its field is kept whole.
  const unsigned char* end = std::find(bytes, bytes + byteCount, 0);
  return withoutTrailingSpaces(std::string(bytes, end));
}

std::string utf16LabelText(const unsigned char* bytes, std::size_t unitCount, bool bigEndian) {
  std::u16string units;
  for (std::size_t i = 0; i < unitCount; ++i) {
    char16_t unit = bigEndian ? be::load16(bytes + 2 * i) : le::load16(bytes + 2 * i);
    if (unit == 0) {
      break;
    }
    units += unit;
  }
  // Trimming after conversion is sound because a UTF-8 multibyte sequence never contains the space
  // byte.
  return withoutTrailingSpaces(tavo::String::fromUTF16(units.data(), units.size()).toUTF8());
}

}  // namespace quarn
