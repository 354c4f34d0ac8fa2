// The names the partitioning tools give MBR partition type bytes and GPT partition type GUIDs.
#pragma once

#include <quarn/export.h>

#include <tavo/string.h>
#include <tavo/unique_id.h>

namespace quarn {

// The name of an MBR partition type byte, or an empty string for a byte no tool names.
QUARN_API tavo::String getMBRTypeName(unsigned char mbrType);
// The name of a GPT partition type GUID, or an empty string for a GUID no tool names.
QUARN_API tavo::String getGPTTypeName(const tavo::CUniqueID& gptType);

}  // namespace quarn
