// Parsing each field's value strictly: the whole text, within its bounds.
#include "script_values.h"

#include "layout_script.h"

#include <tavo/errors.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace quarn::layout_input {
namespace {

// Turns the text of single layout fields into numbers, GUIDs, attribute bits and names. The number
// parsers share parseDigits, which is told the largest value the field allows, so its result fits
// the type it is then cast to. A text that cannot be taken ends in refuseValue, which throws
// std::invalid_argument with the field's name; parseGUID turns the library's own error into that
// type too. No state is kept between calls.
constexpr std::uint64_t kMaxUInt64 = std::numeric_limits<std::uint64_t>::max();
constexpr unsigned kFirstGUIDAttributeBit = 48;

[[noreturn]] void refuseValue(const char* field, const std::string& text, const std::string& why) {
  // Long values are cut to 64 bytes to keep the message short.
  throw std::invalid_argument(std::string(field) + " " + (text.size() > 64 ? text.substr(0, 64) + "..." : text) +
                              ": " + why);
}

// Digits in base 10 or 16 up to the end of text, none of them beyond max.
std::uint64_t parseDigits(const std::string& text, unsigned base, std::uint64_t max, const char* field) {
  if (text.empty()) {
    refuseValue(field, text, "is empty");
  }
  std::uint64_t value = 0;
  for (char character : text) {
    int digit = std::isdigit(static_cast<unsigned char>(character)) ? character - '0'
                : base == 16 && std::isxdigit(static_cast<unsigned char>(character))
                    ? std::tolower(static_cast<unsigned char>(character)) - 'a' + 10
                    : -1;
    if (digit < 0) {
      refuseValue(field, text, base == 16 ? "is not a hexadecimal number" : "is not a number");
    }
    // Tested before multiplying, so value cannot overflow. With max 63, "63" passes as 6 is not
    // above (63-3)/10 = 6, while "64" fails as 6 is above (63-4)/10 = 5. max must be no smaller
    // than the largest digit, or the subtraction wraps.
    if (value > (max - static_cast<unsigned>(digit)) / base) {
      refuseValue(field, text, "is too large");
    }
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

std::string withoutHexPrefix(const std::string& text) {
  // A bare "0x" keeps its prefix and is then refused for the x.
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text.substr(2) : text;
}

std::uint64_t suffixBytes(const std::string& suffix) {
  static const std::pair<const char*, std::uint64_t> kSuffixes[] = {
      {"K", 1ull << 10}, {"M", 1ull << 20}, {"G", 1ull << 30}, {"T", 1ull << 40}, {"P", 1ull << 50}};
  for (const auto& known : kSuffixes) {
    // Case counts, and "MB" is not accepted: just "M" and "MiB" match.
    if (suffix == known.first || suffix == std::string(known.first) + "iB") {
      return known.second;
    }
  }
  // No unit is 0 bytes, so 0 can stand for an unknown suffix.
  return 0;
}

int hexValue(char character) {
  return std::isxdigit(static_cast<unsigned char>(character))
             ? (std::isdigit(static_cast<unsigned char>(character))
                    ? character - '0'
                    : std::tolower(static_cast<unsigned char>(character)) - 'a' + 10)
             : -1;
}

}  // namespace

std::uint64_t parseCount(const std::string& text, const char* field) {
  return parseDigits(text, 10, kMaxUInt64, field);
}

std::uint64_t parseBlocks(const std::string& text, std::uint64_t blockSize, const char* field) {
  // One leading plus sign is dropped; a plus sign alone leaves an empty number, which is refused.
  std::string number = !text.empty() && text[0] == '+' ? text.substr(1) : text;
  std::size_t digits = 0;
  while (digits < number.size() && std::isdigit(static_cast<unsigned char>(number[digits]))) {
    ++digits;
  }
  // Without a suffix the number already counts blocks and needs no conversion.
  if (digits == number.size()) {
    return parseCount(number, field);
  }
  std::uint64_t unit = suffixBytes(number.substr(digits));
  if (unit == 0) {
    refuseValue(field, text, "has a unit other than KiB, MiB, GiB, TiB or PiB");
  }
  // The bound is divided by the unit so that the product still fits in 64 bits.
  std::uint64_t bytes = parseDigits(number.substr(0, digits), 10, kMaxUInt64 / unit, field) * unit;
  // Sizes with a unit assume 512-byte blocks when the input states none: "1M" is 2048 blocks then,
  // and 256 at 4096 bytes.
  std::uint64_t block = blockSize != 0 ? blockSize : 512;
  if (bytes % block != 0) {
    refuseValue(field, text, "is no whole number of " + std::to_string(block) + "-byte blocks");
  }
  return bytes / block;
}

std::uint32_t parseEntryCount(const std::string& text) {
  std::uint64_t count = parseDigits(text, 10, kMaxEntryCount, "table-length");
  if (count == 0) {
    refuseValue("table-length", text, "is 0");
  }
  return static_cast<std::uint32_t>(count);
}

std::uint64_t parseBlockSize(const std::string& text) {
  std::uint64_t size = parseDigits(text, 10, 65536, "sector-size");
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
  // not.
  if (size < 512 || (size & (size - 1)) != 0) {
    refuseValue("sector-size", text, "is no power of two from 512 to 65536");
  }
  return size;
}

tavo::CUniqueID parseGUID(const std::string& text, const char* field) {
  // 36 characters for the plain form, 38 with a pair of braces.
  if (text.size() != 36 && text.size() != 38) {
    refuseValue(field, text, "is not a GUID");
  }
  try {
    return tavo::CUniqueID::fromString(tavo::String(text));
  } catch (const tavo::CError&) {
    refuseValue(field, text, "is not a GUID");
  }
}

std::uint32_t parseSignature(const std::string& text) {
  // Read as hexadecimal with or without the prefix, so "10" is 16.
  return static_cast<std::uint32_t>(parseDigits(withoutHexPrefix(text), 16, 0xFFFFFFFFu, "label-id"));
}

unsigned char parseMBRType(const std::string& text) {
  static const std::pair<const char*, unsigned char> kShortcuts[] = {
      {"L", 0x83}, {"S", 0x82}, {"E", 0x05}, {"X", 0x85}, {"U", 0xEF}, {"R", 0xFD}, {"V", 0x8E}};
  // Shortcuts win over hexadecimal digits: "E" is type 0x05, and type 0x0E has to be written "0e"
  // or "0xE".
  for (const auto& shortcut : kShortcuts) {
    if (text == shortcut.first) {
      return shortcut.second;
    }
  }
  return static_cast<unsigned char>(parseDigits(withoutHexPrefix(text), 16, 0xFF, "type"));
}

tavo::CUniqueID parseGPTType(const std::string& text) {
  static const std::pair<const char*, const char*> kShortcuts[] = {
      {"L", "0FC63DAF-8483-4772-8E79-3D69D8477DE4"}, {"S", "0657FD6D-A4AB-43C4-84E5-0933C84B4F4F"},
      {"H", "933AC7E1-2EB4-4F13-B844-0E14E2AEF915"}, {"U", "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"},
      {"R", "A19D880F-05FC-4D3B-A006-743F0F84911E"}, {"V", "E6D6D379-F507-44C2-A23C-238F2A3DF928"}};
  for (const auto& shortcut : kShortcuts) {
    if (text == shortcut.first) {
      return tavo::CUniqueID::fromString(tavo::String(shortcut.second));
    }
  }
  return parseGUID(text, "type");
}

std::uint64_t parseAttributes(const std::string& text) {
  static const std::pair<const char*, unsigned> kNames[] = {
      {"RequiredPartition", 0}, {"NoBlockIOProtocol", 1}, {"LegacyBIOSBootable", 2}};
  std::uint64_t bits = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    // Leading or doubled spaces give empty names, which are skipped.
    if (name.empty()) {
      continue;
    }
    bool known = false;
    for (const auto& named : kNames) {
      if (name == named.first) {
        bits |= 1ull << named.second;
        known = true;
      }
    }
    if (!known && name.rfind("GUID:", 0) == 0) {
      // Running up to and including the end of the name makes "GUID:" alone or a trailing comma
      // yield an empty number, which is refused. "GUID:48,63" sets bits 48 and 63.
      for (std::size_t from = 5; from <= name.size();) {
        std::size_t comma = name.find(',', from);
        std::string digits = name.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        std::uint64_t bit = parseDigits(digits, 10, 63, "attrs");
        if (bit < kFirstGUIDAttributeBit) {
          refuseValue("attrs", text, "GUID: takes the bits 48 to 63");
        }
        bits |= 1ull << bit;
        from = comma == std::string::npos ? name.size() + 1 : comma + 1;
      }
      known = true;
    }
    if (!known) {
      refuseValue("attrs", text, "names an attribute other than RequiredPartition, NoBlockIOProtocol, "
                                 "LegacyBIOSBootable and GUID:48 to GUID:63");
    }
  }
  return bits;
}

std::string unquoted(const std::string& text) {
  // A first bound on the raw text, before decoding; it is wider than the one on the decoded name
  // because a \x escape spends four characters on one byte.
  if (text.size() > 4 * kMaxNameBytes) {
    refuseValue("name", text, "is too long");
  }
  if (text.empty() || text[0] != '"') {
    return text;
  }
  if (text.size() < 2 || text.back() != '"') {
    refuseValue("name", text, "has no closing quote");
  }
  std::string value;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') {
      value += text[i];
      continue;
    }
    // A backslash right before the closing quote would take that quote as its escaped character.
    if (i + 2 >= text.size()) {
      refuseValue("name", text, "ends in a lone backslash");
    }
    char escaped = text[++i];
    if (escaped == 'x') {
      // Both digits must lie before the closing quote. For "\x41" the digits 4 and 1 give 4 * 16 +
      // 1 = 65, the letter A.
      int high = i + 2 < text.size() - 1 ? hexValue(text[i + 1]) : -1;
      int low = high >= 0 ? hexValue(text[i + 2]) : -1;
      if (low < 0) {
        refuseValue("name", text, "has a \\x escape without two hex digits");
      }
      value += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      // Another escaped character stands for itself, which covers quotes and backslashes; \n gives
      // the letter n, not a line break.
      value += escaped;
    }
  }
  if (value.size() > kMaxNameBytes) {
    refuseValue("name", text, "is too long");
  }
  return value;
}

tavo::CUniqueID linuxFileSystemType() {
  return parseGPTType("L");
}

}  // namespace quarn::layout_input
