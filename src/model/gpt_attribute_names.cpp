// The names of GPT attribute bits, as constant tables: the bits every entry shares, and those a type defines.
#include <quarn/type_names.h>

#include <cstddef>

namespace quarn {
namespace {

struct AttributeName {
  unsigned bit;
  const char* name;
};

// The attribute bits every GPT entry gives the same meaning, named as the partitioning tools write them.
constexpr AttributeName kCommonAttributes[] = {
    {0, "RequiredPartition"}, {1, "NoBlockIOProtocol"}, {2, "LegacyBIOSBootable"}};
// Bits 48 to 63 mean what the partition type says; these are the basic data partition's.
constexpr AttributeName kBasicDataAttributes[] = {{60, "read-only"}, {62, "hidden"}, {63, "no-automount"}};

// The basic data partition's type, parsed once.
const tavo::CUniqueID& basicDataType() {
  static const tavo::CUniqueID type = tavo::CUniqueID::fromString("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
  return type;
}

template <std::size_t Count>
const char* nameIn(const AttributeName (&names)[Count], unsigned bit) {
  for (const AttributeName& attribute : names) {
    if (attribute.bit == bit) {
      return attribute.name;
    }
  }
  return nullptr;
}

}  // namespace

tavo::String getGPTAttributeName(unsigned bit, const tavo::CUniqueID& gptType) {
  const char* name = nameIn(kCommonAttributes, bit);
  if (name == nullptr && gptType == basicDataType()) {
    name = nameIn(kBasicDataAttributes, bit);
  }
  return name == nullptr ? tavo::String() : tavo::String(name);
}

}  // namespace quarn
