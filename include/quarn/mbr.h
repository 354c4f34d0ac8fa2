// The MBR sector: parsing it into a table, extended boot records, and writing a new MBR.
#pragma once

#include <quarn/export.h>
#include <quarn/tables.h>

#include <tavo/base.h>
#include <tavo/streams.h>

#include <cstdint>

namespace quarn {

// The MBR table of block 0 (at least 512 bytes, of which the first 512 are read): its accepted entries in slot
// order, then the MBR sector extent. Null when bytes 510 and 511 are not 0x55 0xAA.
QUARN_API tavo::P<CMBRPartitionTable> parseMBRSector(const unsigned char* sector, int blockSize,
                                                     int& acceptedEntryCount, bool& protectiveEntryFound);

// One extended boot record: a logical partition in its first entry, the link to the next record in its second.
class QUARN_API CMBRExtendedPartitionHeader : public virtual tavo::CBase {
 public:
  // The sector as it lies on disk.
  struct Raw {
    unsigned char bootCode[446];            // 0
    unsigned char partitionEntries[4][16];  // 446
    unsigned char signature[2];             // 510
  };

  CMBRExtendedPartitionHeader();
  CMBRExtendedPartitionHeader(const CMBRExtendedPartitionHeader& other);
  CMBRExtendedPartitionHeader(CMBRExtendedPartitionHeader&& other) noexcept;
  CMBRExtendedPartitionHeader& operator=(const CMBRExtendedPartitionHeader& other);
  CMBRExtendedPartitionHeader& operator=(CMBRExtendedPartitionHeader&& other) noexcept;
  ~CMBRExtendedPartitionHeader() override;

  // Reads the record at the stream's position; throws CError when it lacks the boot signature.
  void load(tavo::IInStream& stream);

  std::uint8_t getBootIndicator() const;
  std::uint8_t getPartitionType() const;
  std::uint32_t getPartitionOffsetBlocks() const;
  std::uint32_t getPartitionSizeBlocks() const;
  std::uint32_t getNextPartitionHeaderOffsetBlocks() const;
  std::uint16_t getHeaderSignature() const;
  Raw& getRaw();
  const Raw& getRaw() const;

 private:
  Raw raw;
};

// Writes an MBR table of the model as a new 512-byte MBR sector: no boot code, the disk signature, at most four
// primary entries and the boot signature.
//
// It writes the entries as it is given them and checks none against the others or against the disk: entries
// that overlap, one that starts at block 0 over the MBR itself, or one that reaches past the end of the disk are
// written all the same, since a hybrid MBR overlaps its GPT on purpose and the writer does not know the disk.
// To check a layout, run CLayoutCheck over the disk once the sector is written.
class QUARN_API CMBRPartitionTableWriter : public virtual tavo::CBase {
 public:
  CMBRPartitionTableWriter();
  CMBRPartitionTableWriter(const CMBRPartitionTableWriter& other);
  CMBRPartitionTableWriter(CMBRPartitionTableWriter&& other) noexcept;
  CMBRPartitionTableWriter& operator=(const CMBRPartitionTableWriter& other);
  CMBRPartitionTableWriter& operator=(CMBRPartitionTableWriter&& other) noexcept;
  ~CMBRPartitionTableWriter() override;

  // Each setter keeps a reference to its object (null clears it), so the object must be made with new: the
  // writer's last release deletes it. One that new did not make (on the stack, a member) is refused with
  // CInvalidArgError.
  void setMBRPartitionTable(CMBRPartitionTable* table);
  void setMBRPartitionTable(const tavo::P<CMBRPartitionTable>& table);
  void setOutputStream(tavo::IOutStream* stream);
  void setOutputStream(const tavo::P<tavo::IOutStream>& stream);
  // Builds the sector and writes it at the stream's position. Throws CError, writing nothing, when no table or
  // stream is set, when the table has more than four partitions, or when one does not fit the 32-bit fields.
  void write();

 private:
  tavo::P<CMBRPartitionTable> table;
  tavo::P<tavo::IOutStream> stream;
};

}  // namespace quarn
