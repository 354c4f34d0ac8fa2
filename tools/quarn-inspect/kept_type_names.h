// The library's names of MBR partition type bytes and GPT partition type GUIDs, kept as text the reports point to.
#pragma once

#include <string>

namespace quarn_inspect {

// The name of an MBR type byte, or null when no tool names the byte.
const char* mbrTypeName(unsigned char mbrType);
// The name of a GPT type GUID given in its upper-case text form, or null when no tool names it.
const char* gptTypeName(const std::string& guidText);

}  // namespace quarn_inspect
