// UTF-16 paths: conversion to the host's UTF-8 and the case-blind form Windows compares device names in.
#pragma once

#include <winapi/winapi.h>

#include <string>

namespace quarn_winapi {
namespace detail {

// A lone U+DC80..U+DCFF is the byte 0x80..0xFF of a host path that is not UTF-8. False when the text holds
// another unpaired surrogate, which UTF-8 cannot carry.
bool utf16ToUtf8(const WideString& text, std::string& utf8);
// UTF-8 text of the host (labels, partition names, mount points) as the UTF-16 the Win32 calls hand out; a byte
// that starts no valid sequence becomes U+FFFD, so a damaged label still shows.
WideString utf8ToUtf16(const std::string& utf8);
// The text with A-Z turned to a-z; other characters stay.
WideString asciiLower(const WideString& text);

}  // namespace detail
}  // namespace quarn_winapi
