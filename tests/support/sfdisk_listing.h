// sfdisk's own listing of a disk, the reference the readers are compared with.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace quarn_test {

// The "partitiontable" object of `sfdisk --json` for an image or device.
nlohmann::json sfdiskListing(const std::string& path);
// The GPT attribute bits of an sfdisk "attrs" text such as "RequiredPartition LegacyBIOSBootable GUID:60,63".
std::uint64_t sfdiskAttributeBits(const std::string& attrs);

}  // namespace quarn_test
