// GPT attribute bits by the library's names.
#include "gpt_attributes.h"

#include <quarn/type_names.h>

#include <cstdint>

namespace quarn::documents {

// Tests the 64 flag bits from 0 up and collects one text for each set bit, so flags of 0 give an
// empty list.
std::vector<std::string> gptAttributeList(const quarn::CGPTPartition& gpt) {
  std::vector<std::string> list;
  std::uint64_t attributes = gpt.getGPTFlags();
  for (unsigned bit = 0; bit < 64; ++bit) {
    if (((attributes >> bit) & 1) == 0) {
      continue;
    }
    tavo::String name = quarn::getGPTAttributeName(bit, gpt.getGPTType());
    // With no name for it, bit 60 becomes "GUID:60".
    list.push_back(name.isEmpty() ? "GUID:" + std::to_string(bit) : name.toUTF8());
  }
  return list;
}

}  // namespace quarn::documents
