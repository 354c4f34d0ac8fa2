// Unicode text on wxString.
#pragma once

#include <tavo/export.h>

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class wxMBConv;

namespace tavo {

class TAVO_API String {
 public:
  String();
  // UTF-8. A byte that is not part of valid UTF-8 is kept (as the lone surrogate U+DC00 + byte), so that host
  // paths, which are bytes, reach the system unchanged; toUTF8 shows such a byte as U+FFFD.
  String(const char* text);
  String(const std::string& text);
  String(std::string_view text);
  // Ends at the first NUL.
  String(const wchar_t* text);
  // length wide characters, NULs included.
  String(const wchar_t* text, std::size_t length);
  String(const wxString& text);
  String(wxString&& text) noexcept;
  // A move takes the other string's text without copying it; the moved-from string is left empty.
  String(const String& other);
  String(String&& other) noexcept;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String();
  // Decodes byteCount bytes with the converter; bytes that do not decode give an empty string.
  String(const char* bytes, const wxMBConv& converter, std::size_t byteCount);

  // Builds a string from UTF-16 code units; a surrogate pair becomes one character wherever wchar_t is 32 bits,
  // and an unpaired surrogate becomes U+FFFD there.
  static String fromUTF16(const char16_t* units, std::size_t count);
  // Appends the wide characters of UTF-16 code units to wide, by the rule of fromUTF16.
  static void appendUTF16ToWide(std::wstring& wide, const char16_t* units, std::size_t count);
  // printf-style formatting ("%d", "%x", "%s" with char const*, "%llu", ...); the Windows length modifier I64
  // ("%I64u") is read as ll on every platform.
  static String format(const char* format, ...);
  // The decimal text of an unsigned 64-bit number, the same on every platform.
  static String fromUInt64(std::uint64_t value);

  String& operator+=(const String& other);
  String& operator+=(const char* other);
  String operator+(const String& other) const;
  String operator+(const char* other) const;

  // Exact comparisons, code unit by code unit.
  bool operator==(const String& other) const;
  bool operator!=(const String& other) const;
  bool operator==(const char* other) const;
  bool operator!=(const char* other) const;
  // The order of wxString::compare.
  int compare(const String& other) const;
  bool operator<(const String& other) const;

  bool isEmpty() const;
  // The number of characters.
  std::size_t getLength() const;
  // NUL-terminated wide text, valid while the string is unchanged.
  const wchar_t* toWChar() const;
  std::u16string toUTF16() const;
  std::string toUTF8() const;
  // A to Z become a to z, whatever the process locale, and every other character stays: the texts folded are
  // drive paths and file system names, which must match the same way under every locale.
  String lower() const;
  String& makeLower();
  const wxString& toWxString() const;

 private:
  wxString text;
};

TAVO_API String operator+(const char* left, const String& right);
// Writes the text as UTF-8.
TAVO_API std::ostream& operator<<(std::ostream& out, const String& text);

}  // namespace tavo
