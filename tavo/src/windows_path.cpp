// CWindowsPathTraits: which path texts are normalised before use, and how.
#include <tavo/volumes.h>

#include <algorithm>
#include <string>

namespace tavo {
namespace {

const std::u16string kVolumeNamePrefix = u"\\\\?\\Volume{";

bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

bool isAsciiLetter(char16_t unit) { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }

// A path that starts with two separators (a UNC, device or volume name) keeps them: they are not a doubled one.
std::size_t keptPrefixLength(const std::u16string& units) {
  return units.size() >= 2 && isSeparator(units[0]) && isSeparator(units[1]) ? 2 : 0;
}

bool hasDoubledSeparator(const std::u16string& units) {
  for (std::size_t index = keptPrefixLength(units) + 1; index < units.size(); ++index) {
    if (isSeparator(units[index]) && isSeparator(units[index - 1])) {
      return true;
    }
  }
  return false;
}

bool isBareDrive(const std::u16string& units) {
  return units.size() == 2 && isAsciiLetter(units[0]) && units[1] == u':';
}

// "\\?\Volume{GUID}" without the backslash that makes it the volume's root.
bool isBareVolumeName(const std::u16string& units) {
  if (units.size() <= kVolumeNamePrefix.size() || units.compare(0, kVolumeNamePrefix.size(), kVolumeNamePrefix) != 0) {
    return false;
  }
  auto rest = units.begin() + static_cast<std::ptrdiff_t>(kVolumeNamePrefix.size());
  return units.back() == u'}' && std::none_of(rest, units.end(), isSeparator);
}

std::u16string withSingleSeparators(const std::u16string& units) {
  std::size_t prefix = keptPrefixLength(units);
  std::u16string single = units.substr(0, prefix);
  for (std::size_t index = prefix; index < units.size(); ++index) {
    bool repeats = single.size() > prefix && isSeparator(single.back()) && isSeparator(units[index]);
    if (!repeats) {
      single.push_back(units[index]);
    }
  }
  return single;
}

}  // namespace

bool CWindowsPathTraits::pathNeedsToBeNormalizedToBeValid(const String& text) {
  std::u16string units = text.toUTF16();
  return isBareDrive(units) || isBareVolumeName(units) || hasDoubledSeparator(units);
}

String CWindowsPathTraits::normalize(const String& text) {
  std::u16string units = withSingleSeparators(text.toUTF16());
  if (isBareDrive(units) || isBareVolumeName(units)) {
    units.push_back(u'\\');
  }
  return String::fromUTF16(units.data(), units.size());
}

}  // namespace tavo
