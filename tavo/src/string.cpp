// String: Unicode text on wxString, with UTF-8 and UTF-16 conversions that do not depend on the width of wchar_t.
#include <tavo/string.h>

#include <wx/strconv.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <utility>
#include <vector>

namespace tavo {

namespace {

const char32_t kReplacementCharacter = 0xFFFD;
const char32_t kLastCodePoint = 0x10FFFF;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool isSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Decodes UTF-16 into code points at out, which has room for count of them: pairs are combined, unpaired
// surrogates become U+FFFD. Returns how many code points were written.
template <class CodePoint>
std::size_t decodeUTF16Into(const char16_t* units, std::size_t count, CodePoint* out) {
  // Every unit up to the first surrogate is its own code point, and most text holds none.
  std::size_t index = 0;
  for (; index < count && !isSurrogate(units[index]); ++index) {
    out[index] = static_cast<CodePoint>(units[index]);
  }
  std::size_t written = index;
  for (; index < count; ++index) {
    char32_t unit = units[index];
    if (isHighSurrogate(unit) && index + 1 < count && isLowSurrogate(units[index + 1])) {
      char32_t low = units[++index];
      out[written++] = static_cast<CodePoint>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      out[written++] = static_cast<CodePoint>(isSurrogate(unit) ? kReplacementCharacter : unit);
    }
  }
  return written;
}

void appendUTF16(std::u16string& out, char32_t codePoint) {
  if (codePoint > kLastCodePoint) {
    codePoint = kReplacementCharacter;
  }
  if (codePoint < 0x10000) {
    out.push_back(static_cast<char16_t>(codePoint));
  } else {
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
  }
}

void appendUTF8(std::string& out, char32_t codePoint) {
  if (codePoint > kLastCodePoint || isSurrogate(codePoint)) {
    codePoint = kReplacementCharacter;
  }
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

bool wideCharIsUTF16() { return sizeof(wchar_t) == sizeof(char16_t); }

// Texts up to this many code units decode on the stack.
constexpr std::size_t kStackUnits = 64;

// The wide characters of UTF-16 code units at out, which has room for count of them; how many were written.
// Where wchar_t holds UTF-16 units they are the units themselves, unpaired surrogates too.
std::size_t decodeToWide(const char16_t* units, std::size_t count, wchar_t* out) {
  if (wideCharIsUTF16()) {
    std::copy(units, units + count, out);
    return count;
  }
  return decodeUTF16Into(units, count, out);
}

// Whether a wide character is one UTF-16 code unit: always where wchar_t holds UTF-16 units (Windows), else when it
// lies below U+10000.
bool isOneUTF16Unit(wchar_t character) {
#if WCHAR_MAX <= 0xFFFF
  static_cast<void>(character);
  return true;
#else
  return static_cast<char32_t>(character) < 0x10000;
#endif
}

// A byte that is not part of valid UTF-8 is kept as the lone surrogate U+DC00 + byte: host paths are bytes, and
// this way they reach the system unchanged, while text for people shows U+FFFD there.
const char32_t kEscapedByteBase = 0xDC00;

// The length of the valid UTF-8 sequence at text (at most available bytes), or 0 when none starts there.
std::size_t validSequenceLength(const unsigned char* text, std::size_t available, char32_t& codePoint) {
  unsigned char lead = text[0];
  std::size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || length > available) {
    return 0;
  }
  codePoint = lead & (0x7F >> length);
  for (std::size_t index = 1; index < length; ++index) {
    if ((text[index] & 0xC0) != 0x80) {
      return 0;
    }
    codePoint = (codePoint << 6) | (text[index] & 0x3F);
  }
  // Overlong forms, encoded surrogates and values past the last code point are not valid UTF-8.
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[length] || codePoint > kLastCodePoint || isSurrogate(codePoint)) {
    return 0;
  }
  return length;
}

void appendWide(std::wstring& wide, char32_t codePoint) {
  if (wideCharIsUTF16() && codePoint >= 0x10000) {
    codePoint -= 0x10000;
    wide.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
    wide.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
  } else {
    wide.push_back(static_cast<wchar_t>(codePoint));
  }
}

wxString decodeUTF8(const char* utf8, std::size_t byteCount) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
  std::wstring wide;
  wide.reserve(byteCount);
  for (std::size_t index = 0; index < byteCount;) {
    char32_t codePoint = bytes[index];
    std::size_t length = codePoint < 0x80 ? 1 : validSequenceLength(bytes + index, byteCount - index, codePoint);
    if (length == 0) {
      codePoint = kEscapedByteBase + bytes[index];
      length = 1;
    }
    appendWide(wide, codePoint);
    index += length;
  }
  return wxString(wide.data(), wide.size());
}

// ASCII bytes are their own code points. Short texts widen on the stack, so that the string's own buffer is the
// one allocation; wxString::FromAscii costs several times as much.
wxString widenASCII(const char* ascii, std::size_t byteCount) {
  constexpr std::size_t kStackCharacters = 64;
  if (byteCount > kStackCharacters) {
    return wxString(std::wstring(ascii, ascii + byteCount));
  }
  wchar_t wide[kStackCharacters];
  std::copy(ascii, ascii + byteCount, wide);
  return wxString(wide, byteCount);
}

// Most texts the libraries build are ASCII; those skip the UTF-8 decoder.
wxString fromUTF8Text(const char* utf8, std::size_t byteCount) {
  if (utf8 == nullptr || byteCount == 0) {
    return wxString();
  }
  std::size_t index = 0;
  while (index < byteCount && static_cast<unsigned char>(utf8[index]) < 0x80) {
    ++index;
  }
  if (index == byteCount) {
    return widenASCII(utf8, byteCount);
  }
  return decodeUTF8(utf8, byteCount);
}

bool isConversionPrefix(char c) { return c != '\0' && std::strchr("-+ #0123456789.*", c) != nullptr; }

// The Windows length modifier I64 becomes ll, which every C library reads as 64 bits.
std::string withPortableLengths(const char* format) {
  std::string portable;
  for (const char* at = format; *at != '\0'; ++at) {
    portable.push_back(*at);
    if (*at != '%') {
      continue;
    }
    if (at[1] == '%') {
      portable.push_back(*++at);
      continue;
    }
    while (isConversionPrefix(at[1])) {
      portable.push_back(*++at);
    }
    if (at[1] == 'I' && at[2] == '6' && at[3] == '4') {
      portable += "ll";
      at += 3;
    }
  }
  return portable;
}

}  // namespace

String::String() {}

String::String(const char* utf8) : text(fromUTF8Text(utf8, utf8 == nullptr ? 0 : std::strlen(utf8))) {}

String::String(const std::string& utf8) : text(fromUTF8Text(utf8.data(), utf8.size())) {}

String::String(std::string_view utf8) : text(fromUTF8Text(utf8.data(), utf8.size())) {}

String::String(const wchar_t* wide) : text(wide == nullptr ? L"" : wide) {}

String::String(const wchar_t* wide, std::size_t length) {
  if (length != 0) {
    text.assign(wide, length);
  }
}

String::String(const wxString& other) : text(other) {}

// wxString copies even from a temporary; swapping hands the text over instead. An empty text has nothing to
// hand over, and most of the strings a partition holds are empty.
String::String(wxString&& other) noexcept {
  if (!other.empty()) {
    text.swap(other);
  }
}

String::String(const String& other) = default;

String::String(String&& other) noexcept : String(std::move(other.text)) {}

String& String::operator=(const String& other) = default;

String& String::operator=(String&& other) noexcept {
  String taken(std::move(other));
  text.swap(taken.text);
  return *this;
}

String::~String() = default;

String::String(const char* bytes, const wxMBConv& converter, std::size_t byteCount)
    : text(bytes == nullptr ? wxString() : wxString(bytes, converter, byteCount)) {}

String String::fromUTF16(const char16_t* units, std::size_t count) {
  if (wideCharIsUTF16()) {
    return String(wxString(reinterpret_cast<const wchar_t*>(units), count));
  }
  // Names on disk are short (a GPT name holds 36 units): those decode on the stack, into one allocation.
  if (count <= kStackUnits) {
    wchar_t wide[kStackUnits];
    std::size_t length = decodeUTF16Into(units, count, wide);
    return String(wxString(wide, length));
  }
  std::wstring wide(count, L'\0');
  wide.resize(decodeUTF16Into(units, count, wide.data()));
  return String(wxString(wide.data(), wide.size()));
}

void String::appendUTF16ToWide(std::wstring& wide, const char16_t* units, std::size_t count) {
  if (count <= kStackUnits) {
    wchar_t decoded[kStackUnits];
    std::size_t length = decodeToWide(units, count, decoded);
    // Into an empty text the decoded one is made whole: one allocation and a copy, where appending takes more.
    if (wide.empty()) {
      wide = std::wstring(decoded, length);
    } else {
      wide.append(decoded, length);
    }
    return;
  }
  std::size_t start = wide.size();
  wide.resize(start + count);
  wide.resize(start + decodeToWide(units, count, wide.data() + start));
}

String String::format(const char* format, ...) {
  std::string portableFormat = withPortableLengths(format);
  va_list arguments;
  va_start(arguments, format);
  va_list sizing;
  va_copy(sizing, arguments);
  int length = std::vsnprintf(nullptr, 0, portableFormat.c_str(), sizing);
  va_end(sizing);
  std::vector<char> formatted(length < 0 ? 1 : static_cast<std::size_t>(length) + 1, '\0');
  if (length > 0) {
    std::vsnprintf(formatted.data(), formatted.size(), portableFormat.c_str(), arguments);
  }
  va_end(arguments);
  return String(formatted.data());
}

String String::fromUInt64(std::uint64_t value) {
  char digits[21];
  char* first = digits + sizeof(digits) - 1;
  *first = '\0';
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return String(first);
}

String& String::operator+=(const String& other) {
  text += other.text;
  return *this;
}

String& String::operator+=(const char* other) { return *this += String(other); }

String String::operator+(const String& other) const {
  String sum(*this);
  sum += other;
  return sum;
}

String String::operator+(const char* other) const { return *this + String(other); }

bool String::operator==(const String& other) const { return text.compare(other.text) == 0; }

bool String::operator!=(const String& other) const { return !(*this == other); }

bool String::operator==(const char* other) const { return *this == String(other); }

bool String::operator!=(const char* other) const { return !(*this == other); }

int String::compare(const String& other) const { return text.compare(other.text); }

bool String::operator<(const String& other) const { return compare(other) < 0; }

bool String::isEmpty() const { return text.empty(); }

std::size_t String::getLength() const { return text.length(); }

const wchar_t* String::toWChar() const { return text.wc_str(); }

std::u16string String::toUTF16() const {
  const wchar_t* wide = text.wc_str();
  const std::size_t length = text.length();
  // Each character up to the first one beyond the BMP is one code unit; the rest, if any, go one by one.
  std::u16string units(length, u'\0');
  std::size_t index = 0;
  for (; index < length && isOneUTF16Unit(wide[index]); ++index) {
    units[index] = static_cast<char16_t>(wide[index]);
  }
  units.resize(index);
  for (; index < length; ++index) {
    appendUTF16(units, static_cast<char32_t>(wide[index]));
  }
  return units;
}

std::string String::toUTF8() const {
  std::string bytes;
  bytes.reserve(text.length());
  if (wideCharIsUTF16()) {
    std::u16string units = toUTF16();
    std::u32string codePoints(units.size(), U'\0');
    codePoints.resize(decodeUTF16Into(units.data(), units.size(), codePoints.data()));
    for (char32_t codePoint : codePoints) {
      appendUTF8(bytes, codePoint);
    }
    return bytes;
  }
  // Where wchar_t is 32 bits each one is a code point already.
  const wchar_t* wide = text.wc_str();
  for (std::size_t index = 0; index < text.length(); ++index) {
    appendUTF8(bytes, static_cast<char32_t>(wide[index]));
  }
  return bytes;
}

String String::lower() const {
  String folded(*this);
  return folded.makeLower();
}

// ASCII letters only: wxString's own folding follows the process locale, where "I" may become a dotless i.
String& String::makeLower() {
  for (wxString::iterator character = text.begin(); character != text.end(); ++character) {
    const wxUniChar value = *character;
    if (value >= 'A' && value <= 'Z') {
      *character = wxUniChar(value.GetValue() - 'A' + 'a');
    }
  }
  return *this;
}

const wxString& String::toWxString() const { return text; }

String operator+(const char* left, const String& right) { return String(left) + right; }

std::ostream& operator<<(std::ostream& out, const String& text) { return out << text.toUTF8(); }

}  // namespace tavo
