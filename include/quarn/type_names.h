// The names the partitioning tools give MBR partition type bytes, GPT partition type GUIDs and GPT attribute bits.
#pragma once

#include <quarn/export.h>

#include <tavo/string.h>
#include <tavo/unique_id.h>

namespace quarn {

// The name of an MBR partition type byte, or an empty string for a byte no tool names.
QUARN_API tavo::String getMBRTypeName(unsigned char mbrType);
// The name of a GPT partition type GUID, or an empty string for a GUID no tool names.
QUARN_API tavo::String getGPTTypeName(const tavo::CUniqueID& gptType);
// The name of attribute bit (0 to 63) of a GPT entry of type gptType, or an empty string for a bit with no name.
// Bits 0 to 2 mean the same in every entry: "RequiredPartition", "NoBlockIOProtocol", "LegacyBIOSBootable". Bits
// 48 to 63 mean what the type says; those of a Microsoft basic data partition are named "read-only" (60), "hidden"
// (62) and "no-automount" (63).
QUARN_API tavo::String getGPTAttributeName(unsigned bit, const tavo::CUniqueID& gptType);

}  // namespace quarn
