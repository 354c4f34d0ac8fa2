// The GPT header and the entries of the GPT partition entry array.
#pragma once

#include <quarn/export.h>

#include <tavo/base.h>
#include <tavo/buffer.h>
#include <tavo/streams.h>
#include <tavo/string.h>
#include <tavo/unique_id.h>

#include <cstddef>
#include <cstdint>

namespace quarn {

// One GPT header as read from a disk, checked by its signature and header CRC32.
class QUARN_API CGPTHeader : public virtual tavo::CBase {
 public:
  // The header as it lies on disk; multi-byte fields are little-endian.
  struct Raw {
    unsigned char signature[8];           // 0   "EFI PART"
    unsigned char revision[4];            // 8
    unsigned char headerSize[4];          // 12
    unsigned char headerCRC[4];           // 16
    unsigned char reserved[4];            // 20
    unsigned char currentLBA[8];          // 24
    unsigned char otherLBA[8];            // 32
    unsigned char firstUsableLBA[8];      // 40
    unsigned char lastUsableLBA[8];       // 48
    unsigned char diskGUID[16];           // 56
    unsigned char entryArrayStartLBA[8];  // 72
    unsigned char entryCount[4];          // 80
    unsigned char entrySize[4];           // 84
    unsigned char entryArrayCRC[4];       // 88
  };

  // 92 zero bytes.
  CGPTHeader();
  CGPTHeader(const CGPTHeader& other);
  CGPTHeader(CGPTHeader&& other);
  CGPTHeader& operator=(const CGPTHeader& other);
  CGPTHeader& operator=(CGPTHeader&& other);
  ~CGPTHeader() override;

  // Replaces the buffer with the header at the stream's position, read whole up to a bounded size.
  void load(tavo::IInStream& stream);
  // Takes the header from the first blockBytes bytes of its block, already read, when the size the header declares
  // lies within them: the header that load would read there, judged the same by isOK. False, and nothing changed,
  // when it does not.
  bool loadFromBlock(const unsigned char* block, std::size_t blockBytes);
  bool isOK() const;

  std::uint64_t getCurrentLBA() const;
  std::uint64_t getOtherLBA() const;
  std::uint64_t getFirstUsableLBA() const;
  std::uint64_t getLastUsableLBA() const;
  tavo::CUniqueID getDiskID() const;
  std::uint64_t getEntryArrayStartLBA() const;
  unsigned int getEntryCount() const;
  unsigned int getEntrySize() const;
  unsigned int getEntryArrayCRC() const;
  unsigned int getRevision() const;
  const tavo::TBuffer<unsigned char>& getBuffer() const;
  Raw& getRaw();
  const Raw& getRaw() const;

  // The header CRC32 of the header in buffer, over as many bytes as its size field declares; 0 when that size is
  // negative as a signed 32-bit number or larger than the buffer.
  static unsigned int calcHeaderCRC(const tavo::TBuffer<unsigned char>& buffer);
  // The CRC32 of every used byte of buffer.
  static unsigned int calcEntryArrayCRC(const tavo::TBuffer<unsigned char>& buffer);

 private:
  tavo::TBuffer<unsigned char> buffer;
};

// One entry of the GPT partition entry array.
class QUARN_API CGPTPartitionTableEntry : public virtual tavo::CBase {
 public:
  struct Raw {
    unsigned char partitionType[16];  // 0
    unsigned char partitionID[16];    // 16
    unsigned char firstLBA[8];        // 32
    unsigned char lastLBA[8];         // 40 inclusive
    unsigned char attributeFlags[8];  // 48
    unsigned char name[72];           // 56  36 UTF-16LE code units, NUL-padded
  };

  // 128 zero bytes.
  CGPTPartitionTableEntry();
  CGPTPartitionTableEntry(const CGPTPartitionTableEntry& other);
  CGPTPartitionTableEntry(CGPTPartitionTableEntry&& other);
  CGPTPartitionTableEntry& operator=(const CGPTPartitionTableEntry& other);
  CGPTPartitionTableEntry& operator=(CGPTPartitionTableEntry&& other);
  ~CGPTPartitionTableEntry() override;

  // Reads one entry of entrySize bytes (at least 128) at the stream's position.
  void load(tavo::IInStream& stream, int entrySize);

  tavo::CUniqueID getPartitionType() const;
  tavo::CUniqueID getPartitionID() const;
  std::uint64_t getFirstLBA() const;
  std::uint64_t getLastLBA() const;
  std::uint64_t getAttributeFlags() const;
  // The name up to its first NUL, each control character and each surrogate code unit shown as "?".
  tavo::String getName() const;
  const tavo::TBuffer<unsigned char>& getBuffer() const;
  Raw& getRaw();
  const Raw& getRaw() const;

 private:
  tavo::TBuffer<unsigned char> buffer;
};

}  // namespace quarn
