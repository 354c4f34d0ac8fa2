// Host volume names to device numbers and back.
#include "linux/volume_names.h"

#include "linux/drive_names.h"
#include "wide_text.h"

#include <cstdint>
#include <sys/sysmacros.h>

namespace quarn_winapi {
namespace host {
namespace {

// Turns a device number into a volume name and back by arithmetic on a fixed layout, so both
// directions share the constants below and no state is kept. The prefix is lower case because
// parsing compares it with lowered text.
constexpr char16_t kPrefix[] = u"\\\\?\\volume{";
constexpr char16_t kSuffix[] = u"-0000-0000-0000-000000000000}";
// The subtraction drops the literal's terminating NUL.
constexpr std::size_t kPrefixUnits = sizeof(kPrefix) / sizeof(char16_t) - 1;
constexpr std::size_t kSuffixUnits = sizeof(kSuffix) / sizeof(char16_t) - 1;
constexpr std::size_t kNumberDigits = 8;

// Takes lower-case digits only, so the caller lowers the text first.
int hexValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') {
    return unit - u'0';
  }
  if (unit >= u'a' && unit <= u'f') {
    return unit - u'a' + 10;
  }
  return -1;
}

}  // namespace

std::u16string volumeNameOf(dev_t device) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::uint32_t number = physicalDriveNumber(device);
  std::u16string digits(kNumberDigits, u'0');
  // Fills from the right, lowest four bits first: major 8, minor 1 packs to 0x800001 and gives
  // "00800001".
  for (std::size_t i = 0; i < kNumberDigits; ++i) {
    digits[kNumberDigits - 1 - i] = kDigits[(number >> (4 * i)) & 0xF];
  }
  return u"\\\\?\\Volume{" + digits + kSuffix + u"\\";
}

bool parseVolumeName(const std::u16string& text, dev_t& device, bool& hasTrailingBackslash) {
  hasTrailingBackslash = !text.empty() && text.back() == u'\\';
  std::size_t expectedUnits = kPrefixUnits + kNumberDigits + kSuffixUnits + (hasTrailingBackslash ? 1 : 0);
  // Checked first so that the fixed offsets below stay within the text: 48 units, or 49 with the
  // backslash.
  if (text.size() != expectedUnits) {
    return false;
  }
  std::u16string lower = detail::asciiLower(text);
  if (lower.compare(0, kPrefixUnits, kPrefix) != 0 ||
      lower.compare(kPrefixUnits + kNumberDigits, kSuffixUnits, kSuffix) != 0) {
    return false;
  }
  std::uint32_t number = 0;
  for (std::size_t i = kPrefixUnits; i < kPrefixUnits + kNumberDigits; ++i) {
    int digit = hexValue(lower[i]);
    if (digit < 0) {
      return false;
    }
    // Eight digits of four bits exactly fill the 32-bit number, so no bit is shifted out.
    number = (number << 4) | static_cast<std::uint32_t>(digit);
  }
  device = deviceOfPhysicalDrive(number);
  // Major 0 numbers the virtual file systems, which are no block device and so never a volume.
  return major(device) != 0;
}

}  // namespace host
}  // namespace quarn_winapi
