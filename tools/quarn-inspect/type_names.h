// Common names of well-known MBR partition type bytes and GPT partition type GUIDs.
#pragma once

#include <string>

namespace quarn_inspect {

// The name of an MBR type byte, or null when the byte is not a well-known one.
const char* mbrTypeName(unsigned char mbrType);
// The name of a GPT type GUID given in its upper-case text form, or null when it is not a well-known one.
const char* gptTypeName(const std::string& guidText);

}  // namespace quarn_inspect
