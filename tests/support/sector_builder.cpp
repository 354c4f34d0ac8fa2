// Builds MBR, EBR and GPT bytes from fields for tests, and whole GPT disk images.
#include "support/sector_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quarn_test {
namespace {

// Turns field structs into little-endian sector bytes and assembles them into whole GPT disks.
// Numbers are written byte by byte, so the host's byte order does not matter. GptDisk derives each
// header from its length and entry settings, adds the array CRC and then runs the edit hook. The
// header CRC comes last, when GptHeaderFields::bytes lays the header out, so an edited header
// still gets a matching CRC unless the hook sets headerCRC itself.
void put16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  for (int i = 0; i < 2; ++i) {
    bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}
void put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}
void put64(Bytes& bytes, std::size_t offset, std::uint64_t value) {
  put32(bytes, offset, static_cast<std::uint32_t>(value));
  put32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}
void putGUID(Bytes& bytes, std::size_t offset, const tavo::CUniqueID& guid) {
  tavo::CUniqueID::Bytes onDisk = guid.toBytesLittleEndian();
  std::copy(onDisk.begin(), onDisk.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The header CRC as the format defines it: over headerSize bytes, the CRC field counted as zero.
std::uint32_t headerCRCOf(Bytes bytes, std::uint32_t headerSize) {
  // Tests may put any value in headerSize, so it is checked before the CRC loop could run past the
  // buffer: 513 in a 512-byte header gives 0.
  if (headerSize >= 0x80000000u || headerSize > bytes.size()) {
    return 0;
  }
  // bytes is a copy made for this call, so clearing the CRC field leaves the caller's header
  // alone.
  put32(bytes, 16, 0);
  return crc32Of(bytes.data(), headerSize);
}

Bytes entryArrayBytes(const std::vector<GptEntryFields>& entries, std::uint32_t entryCount,
                      std::uint32_t entrySize) {
  if (entries.size() > entryCount) {
    throw std::invalid_argument("more entries than the array holds");
  }
  // Slots without an entry stay zero, and they count towards the array CRC because the callers
  // take it over the full size: 128 entries of 128 bytes are 16384 bytes, however few are used.
  Bytes array(static_cast<std::size_t>(entryCount) * entrySize, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Bytes entry = entries[i].bytes(entrySize);
    std::copy(entry.begin(), entry.end(), array.begin() + static_cast<std::ptrdiff_t>(i * entrySize));
  }
  return array;
}

}  // namespace

std::uint32_t crc32Of(const unsigned char* bytes, std::size_t count, std::uint32_t crc) {
  // Inverting here and again on return lets calls be chained: passing the CRC of one piece as crc
  // continues it over the next piece.
  crc = ~crc;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
      // is applied exactly when the bit shifted out is 1.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

MbrEntry usedMbrEntry(std::uint8_t type, std::uint32_t firstLBA, std::uint32_t sectorCount, bool boot) {
  MbrEntry entry;
  entry.status = boot ? 0x80 : 0x00;
  // Both CHS addresses are fixed values, not worked out from firstLBA and sectorCount.
  entry.firstCHS = {{0x20, 0x21, 0x00}};
  entry.type = type;
  entry.lastCHS = {{0xFE, 0xFF, 0xFF}};
  entry.firstLBA = firstLBA;
  entry.sectorCount = sectorCount;
  return entry;
}

MbrEntry protectiveMbrEntry() {
  MbrEntry entry;
  entry.firstCHS = {{0x00, 0x02, 0x00}};
  entry.type = 0xEE;
  entry.lastCHS = {{0xFF, 0xFF, 0xFF}};
  entry.firstLBA = 1;
  entry.sectorCount = 0xFFFFFFFFu;
  return entry;
}

Bytes MbrSector::bytes(std::size_t blockSize) const {
  // A blockSize below 512 still gives 512 bytes, so the fixed offsets below stay inside the
  // sector.
  Bytes sector(std::max<std::size_t>(blockSize, 512), 0);
  put32(sector, 440, diskSignature);
  for (std::size_t slot = 0; slot < entries.size(); ++slot) {
    // The four slots start at 446, 462, 478 and 494; the last ends at 510, where the boot
    // signature begins.
    std::size_t at = 446 + 16 * slot;
    const MbrEntry& entry = entries[slot];
    sector[at] = entry.status;
    std::copy(entry.firstCHS.begin(), entry.firstCHS.end(), sector.begin() + static_cast<std::ptrdiff_t>(at + 1));
    sector[at + 4] = entry.type;
    std::copy(entry.lastCHS.begin(), entry.lastCHS.end(), sector.begin() + static_cast<std::ptrdiff_t>(at + 5));
    put32(sector, at + 8, entry.firstLBA);
    put32(sector, at + 12, entry.sectorCount);
  }
  if (bootSignature) {
    put16(sector, 510, 0xAA55);
  }
  return sector;
}

Bytes GptHeaderFields::bytes(std::size_t byteCount) const {
  Bytes header(std::max<std::size_t>(byteCount, 92), 0);
  std::copy(signature.begin(), signature.end(), header.begin());
  put32(header, 8, revision);
  put32(header, 12, headerSize);
  put32(header, 20, reserved);
  put64(header, 24, currentLBA);
  put64(header, 32, otherLBA);
  put64(header, 40, firstUsableLBA);
  put64(header, 48, lastUsableLBA);
  putGUID(header, 56, diskGUID);
  put64(header, 72, entryArrayStartLBA);
  put32(header, 80, entryCount);
  put32(header, 84, entrySize);
  put32(header, 88, entryArrayCRC);
  // This must be the last field written, since the computed CRC covers those above. A headerCRC
  // that is set goes in unchanged, even if it does not match.
  put32(header, 16, headerCRC ? *headerCRC : headerCRCOf(header, headerSize));
  return header;
}

Bytes GptEntryFields::bytes(std::size_t entrySize) const {
  if (name.size() > 36) {
    throw std::invalid_argument("a GPT name holds at most 36 code units");
  }
  // Built at no less than 128 bytes so that each field has room, the name taking the last 72 of
  // them; a smaller entrySize is cut down at the end.
  Bytes entry(std::max<std::size_t>(entrySize, 128), 0);
  putGUID(entry, 0, type);
  putGUID(entry, 16, id);
  put64(entry, 32, firstLBA);
  put64(entry, 40, lastLBA);
  put64(entry, 48, attributes);
  for (std::size_t i = 0; i < name.size(); ++i) {
    put16(entry, 56 + 2 * i, static_cast<std::uint16_t>(name[i]));
  }
  entry.resize(entrySize < 128 ? entrySize : entry.size());
  return entry;
}

tavo::CUniqueID guidFromSeed(unsigned seed) {
  std::uint8_t bytes[16];
  for (unsigned i = 0; i < 16; ++i) {
    // The sum wraps to one byte. Seed 1 gives 32, 49, 66 and so on, and seeds 0 to 255 all give
    // different GUIDs.
    bytes[i] = static_cast<std::uint8_t>(seed * 31u + i * 17u + (seed >> 8) + 1u);
  }
  return tavo::CUniqueID::fromBytesLittleEndian(bytes);
}

GptEntryFields usedGptEntry(std::uint64_t firstLBA, std::uint64_t lastLBA, const std::u16string& name,
                            unsigned seed) {
  GptEntryFields entry;
  entry.type = tavo::CUniqueID::fromString("0FC63DAF-8483-4772-8E79-3D69D8477DE4");
  entry.id = guidFromSeed(seed);
  entry.firstLBA = firstLBA;
  entry.lastLBA = lastLBA;
  entry.name = name;
  return entry;
}

std::uint64_t GptDisk::arrayBlocks() const {
  std::uint64_t arrayBytes = static_cast<std::uint64_t>(entryCount) * entrySize;
  // Rounds up to whole blocks: 16384 bytes take 32 blocks of 512 or 4 blocks of 4096.
  return (arrayBytes + blockSize - 1) / blockSize;
}

std::uint64_t GptDisk::backupArrayLBA() const {
  // The backup header has the last block and its array ends just before it. With 2048 blocks and a
  // 32-block array, that is 2048 - 1 - 32 = 2015.
  return lengthBlocks - 1 - arrayBlocks();
}

GptHeaderFields GptDisk::primaryHeader() const {
  GptHeaderFields header;
  header.currentLBA = 1;
  header.otherLBA = lengthBlocks - 1;
  header.firstUsableLBA = 2 + arrayBlocks();
  // The usable range lies between the two arrays: blocks 34 to 2014 for the default disk.
  header.lastUsableLBA = backupArrayLBA() - 1;
  header.diskGUID = diskGUID;
  header.entryArrayStartLBA = 2;
  header.entryCount = entryCount;
  header.entrySize = entrySize;
  Bytes array = entryArrayBytes(entries, entryCount, entrySize);
  header.entryArrayCRC = crc32Of(array.data(), array.size());
  // Runs after all fields are filled, so it can override any of them, the array CRC included.
  if (editPrimary) {
    editPrimary(header);
  }
  return header;
}

GptHeaderFields GptDisk::backupHeader() const {
  GptHeaderFields header;
  header.currentLBA = lengthBlocks - 1;
  header.otherLBA = 1;
  header.firstUsableLBA = 2 + arrayBlocks();
  header.lastUsableLBA = backupArrayLBA() - 1;
  header.diskGUID = diskGUID;
  header.entryArrayStartLBA = backupArrayLBA();
  header.entryCount = entryCount;
  header.entrySize = entrySize;
  // Must choose the same entries as image() does for the alternate array, or the CRC would not
  // match the bytes written there.
  Bytes array = entryArrayBytes(backupEntries ? *backupEntries : entries, entryCount, entrySize);
  header.entryArrayCRC = crc32Of(array.data(), array.size());
  if (editBackup) {
    editBackup(header);
  }
  return header;
}

tavo::TBuffer<unsigned char> GptDisk::image() const {
  // The protective MBR and two headers take three blocks besides the two arrays, so the default
  // layout needs at least 67. Checking first also keeps the unsigned subtraction in backupArrayLBA
  // from wrapping.
  if (lengthBlocks < 2 * arrayBlocks() + 3) {
    throw std::invalid_argument("the disk is too short for its GPT");
  }
  tavo::TBuffer<unsigned char> disk(static_cast<std::size_t>(lengthBlocks * blockSize), -1);
  MbrSector mbr;
  mbr.entries[0] = protectiveMbrEntry();
  putBytes(disk, 0, mbr.bytes(blockSize));
  putBytes(disk, blockSize, primaryHeader().bytes(blockSize));
  putBytes(disk, 2 * blockSize, entryArrayBytes(entries, entryCount, entrySize));
  putBytes(disk, backupArrayLBA() * blockSize,
           entryArrayBytes(backupEntries ? *backupEntries : entries, entryCount, entrySize));
  putBytes(disk, (lengthBlocks - 1) * blockSize, backupHeader().bytes(blockSize));
  return disk;
}

void putBytes(tavo::TBuffer<unsigned char>& image, std::uint64_t offset, const Bytes& bytes) {
  // Compares with the space left after offset, because offset plus size could wrap around and
  // pass.
  if (offset > image.getUsed() || bytes.size() > image.getUsed() - offset) {
    throw std::out_of_range("bytes put outside the image");
  }
  if (!bytes.empty()) {
    std::memcpy(image.getData() + offset, bytes.data(), bytes.size());
  }
}

tavo::TBuffer<unsigned char> toBuffer(const Bytes& bytes) {
  tavo::TBuffer<unsigned char> buffer(bytes.size(), -1);
  if (!bytes.empty()) {
    std::memcpy(buffer.getData(), bytes.data(), bytes.size());
  }
  return buffer;
}

}  // namespace quarn_test
