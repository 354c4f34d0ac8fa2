// The names of GPT attribute bits: the three every entry shares, and those the basic data type gives bits 60 to 63.
#include <quarn/type_names.h>

#include <tavo/unique_id.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kBasicData = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";
constexpr const char* kLinuxFileSystem = "0FC63DAF-8483-4772-8E79-3D69D8477DE4";

struct AttributeCase {
  unsigned bit;
  const char* type;
  const char* name;
};

TEST(GPTAttributeNames, NameTheCommonBitsOnEveryTypeAndTheTypeBitsOnTheirTypeOnly) {
  const AttributeCase rows[] = {
      {0, kLinuxFileSystem, "RequiredPartition"},
      {1, kBasicData, "NoBlockIOProtocol"},
      {2, kLinuxFileSystem, "LegacyBIOSBootable"},
      {3, kBasicData, ""},
      {47, kBasicData, ""},
      {60, kBasicData, "read-only"},
      {61, kBasicData, ""},
      {62, kBasicData, "hidden"},
      {63, kBasicData, "no-automount"},
      {62, kLinuxFileSystem, ""},
      {63, "00000000-0000-0000-0000-000000000000", ""},
      // No bit lies past 63.
      {64, kBasicData, ""},
      {0xFFFFFFFFu, kBasicData, ""},
  };
  for (const AttributeCase& row : rows) {
    EXPECT_EQ(quarn::getGPTAttributeName(row.bit, tavo::CUniqueID::fromString(row.type)).toUTF8(), row.name)
        << "bit " << row.bit << " of " << row.type;
  }
}

}  // namespace
