// sfdisk's own listing of a disk, the reference the readers are compared with.
#include "support/sfdisk_listing.h"

#include "support/tool_image.h"

#include <sstream>
#include <stdexcept>

namespace quarn_test {

// Runs sfdisk and parses its JSON into the partition table object, and turns its attribute words
// into GPT's 64-bit mask. Words that are not recognised add no bits.
nlohmann::json sfdiskListing(const std::string& path) {
  return nlohmann::json::parse(runCommand("sfdisk --json '" + path + "'"))["partitiontable"];
}

std::uint64_t sfdiskAttributeBits(const std::string& attrs) {
  std::uint64_t bits = 0;
  std::istringstream words(attrs);
  for (std::string word; words >> word;) {
    if (word == "RequiredPartition") {
      bits |= 1;
    } else if (word == "NoBlockIOProtocol") {
      bits |= 2;
    } else if (word == "LegacyBIOSBootable") {
      bits |= 4;
    } else if (word.rfind("GUID:", 0) == 0) {
      // Bits after the prefix are numbers, not masks: "GUID:60,63" sets bits 60 and 63.
      std::istringstream numbers(word.substr(5));
      for (std::string number; std::getline(numbers, number, ',');) {
        unsigned long bit = std::stoul(number);
        // Shifting a 64-bit value by 64 or more is undefined, so this check must precede the
        // shift.
        if (bit > 63) {
          throw std::runtime_error("sfdisk attribute bit out of range: " + word);
        }
        bits |= std::uint64_t{1} << bit;
      }
    }
  }
  return bits;
}

}  // namespace quarn_test
