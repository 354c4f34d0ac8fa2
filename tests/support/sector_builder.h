// Builds on-disk bytes from fields for tests: MBR and EBR sectors, GPT headers and entries with their CRCs, and
// whole GPT disk images.
#pragma once

#include <tavo/buffer.h>
#include <tavo/unique_id.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn_test {

using Bytes = std::vector<unsigned char>;

// The standard CRC-32 (IEEE 802.3), computed here bit by bit so that tests do not trust the code they check.
std::uint32_t crc32Of(const unsigned char* bytes, std::size_t count, std::uint32_t crc = 0);

// One 16-byte partition entry of an MBR or EBR.
struct MbrEntry {
  std::uint8_t status = 0;
  std::array<std::uint8_t, 3> firstCHS{};
  std::uint8_t type = 0;
  std::array<std::uint8_t, 3> lastCHS{};
  std::uint32_t firstLBA = 0;
  std::uint32_t sectorCount = 0;
};

// An entry that the MBR parser accepts: the type and LBA fields given, both CHS addresses non-zero.
MbrEntry usedMbrEntry(std::uint8_t type, std::uint32_t firstLBA, std::uint32_t sectorCount, bool boot = false);
// The protective entry of a GPT disk: type 0xEE from block 1 over the whole 32-bit range.
MbrEntry protectiveMbrEntry();

// An MBR sector, or an extended boot record, which has the same layout.
struct MbrSector {
  std::uint32_t diskSignature = 0;
  std::array<MbrEntry, 4> entries{};
  bool bootSignature = true;

  // The 512-byte layout at the start of blockSize zero bytes.
  Bytes bytes(std::size_t blockSize = 512) const;
};

struct GptHeaderFields {
  std::array<char, 8> signature{{'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'}};
  std::uint32_t revision = 0x00010000;
  std::uint32_t headerSize = 92;
  // Computed over headerSize bytes when empty (0 when headerSize exceeds the bytes built).
  std::optional<std::uint32_t> headerCRC;
  std::uint32_t reserved = 0;
  std::uint64_t currentLBA = 1;
  std::uint64_t otherLBA = 0;
  std::uint64_t firstUsableLBA = 34;
  std::uint64_t lastUsableLBA = 0;
  tavo::CUniqueID diskGUID;
  std::uint64_t entryArrayStartLBA = 2;
  std::uint32_t entryCount = 128;
  std::uint32_t entrySize = 128;
  std::uint32_t entryArrayCRC = 0;

  // The header at the start of byteCount zero bytes (at least 92).
  Bytes bytes(std::size_t byteCount = 512) const;
};

struct GptEntryFields {
  tavo::CUniqueID type;
  tavo::CUniqueID id;
  std::uint64_t firstLBA = 0;
  std::uint64_t lastLBA = 0;
  std::uint64_t attributes = 0;
  // Up to 36 UTF-16 code units, NUL-padded.
  std::u16string name;

  // The entry at the start of entrySize zero bytes (at least 128).
  Bytes bytes(std::size_t entrySize = 128) const;
};

// A used entry whose GUIDs are made from seed.
GptEntryFields usedGptEntry(std::uint64_t firstLBA, std::uint64_t lastLBA, const std::u16string& name,
                            unsigned seed = 1);
tavo::CUniqueID guidFromSeed(unsigned seed);

// A GPT disk: protective MBR, primary header in block 1 with its array from block 2, alternate array and header at
// the end, the CRCs of both headers and arrays computed.
struct GptDisk {
  std::size_t blockSize = 512;
  std::uint64_t lengthBlocks = 2048;
  tavo::CUniqueID diskGUID = guidFromSeed(0xD15C);
  std::uint32_t entryCount = 128;
  std::uint32_t entrySize = 128;
  std::vector<GptEntryFields> entries;
  // Entries of the alternate array when set, else the same as the primary array.
  std::optional<std::vector<GptEntryFields>> backupEntries;
  // Changes to the headers' fields before their CRCs are computed.
  std::function<void(GptHeaderFields&)> editPrimary;
  std::function<void(GptHeaderFields&)> editBackup;

  std::uint64_t arrayBlocks() const;
  std::uint64_t backupArrayLBA() const;
  GptHeaderFields primaryHeader() const;
  GptHeaderFields backupHeader() const;
  tavo::TBuffer<unsigned char> image() const;
};

// Copies bytes into image at offset, growing nothing: the range must lie inside the image.
void putBytes(tavo::TBuffer<unsigned char>& image, std::uint64_t offset, const Bytes& bytes);
tavo::TBuffer<unsigned char> toBuffer(const Bytes& bytes);

}  // namespace quarn_test
