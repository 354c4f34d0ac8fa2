// The values of a layout script's fields, each parsed whole and bounded; a value that is not what its field takes
// throws std::invalid_argument saying so.
#pragma once

#include <tavo/unique_id.h>

#include <cstdint>
#include <string>

namespace quarn::layout_input {

// A decimal count of blocks that fits 64 bits.
std::uint64_t parseCount(const std::string& text, const char* field);
// A block count, or a size in bytes with a suffix (KiB, MiB, GiB, TiB, with or without "iB") at blockSize (0 for
// 512) that comes to whole blocks; a leading "+" is allowed.
std::uint64_t parseBlocks(const std::string& text, std::uint64_t blockSize, const char* field);
// A GPT's entry count, 1 to the bound.
std::uint32_t parseEntryCount(const std::string& text);
// 512 to 65536, a power of two.
std::uint64_t parseBlockSize(const std::string& text);
tavo::CUniqueID parseGUID(const std::string& text, const char* field);
// 0x followed by up to 8 hex digits, or the digits alone.
std::uint32_t parseSignature(const std::string& text);
// Up to two hex digits, with or without 0x, or one of sfdisk's shortcuts (L, S, E, X, U, R, V).
unsigned char parseMBRType(const std::string& text);
// A type GUID or one of sfdisk's shortcuts (L, S, H, U, R, V).
tavo::CUniqueID parseGPTType(const std::string& text);
// Names (RequiredPartition, NoBlockIOProtocol, LegacyBIOSBootable) and GUID:n or GUID:n,m,... for bits 48 to 63,
// separated by spaces.
std::uint64_t parseAttributes(const std::string& text);
// A value as written: between quotes, with \\, \" and \xNN escapes, or bare; bounded in length.
std::string unquoted(const std::string& text);
tavo::CUniqueID linuxFileSystemType();

}  // namespace quarn::layout_input
