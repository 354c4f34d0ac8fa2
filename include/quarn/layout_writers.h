// Writing whole layouts onto a disk or image: a GPT with its protective (or hybrid) MBR, an MBR with the extended
// boot record chain of its logical partitions, and the repairs a restore needs. Every writer judges the layout it
// is given before it writes a byte, writes in an order that leaves the old layout or the new one when a write fails
// part way, and reads back what it wrote.
#pragma once

#include <quarn/export.h>
#include <quarn/extents.h>
#include <quarn/tables.h>

#include <tavo/base.h>
#include <tavo/streams.h>

#include <cstdint>

namespace quarn {

// The shape of a GPT to write. A field left 0 takes what sgdisk writes: 128 entries of 128 bytes, the first usable
// block right after the primary entry array (block 2 + the array's blocks), the last right before the backup array
// (the disk's last block - 1 - the array's blocks).
struct GPTShape {
  std::uint32_t entryCount = 0;
  std::uint32_t entrySize = 0;
  std::uint64_t firstUsableBlock = 0;
  std::uint64_t lastUsableBlock = 0;
};

// Writes a GPT table of the model: the protective MBR (or the hybrid MBR given), the primary header and entry array,
// the backup entry array and header, both with their CRC32s. Each partition lies in the slot of its entry number
// (CPartition::getEntryNumber, from 1), with its type GUID, unique GUID (getGPTID), attributes and name; the disk
// GUID is the table's.
//
// Refused with CError naming the partition, before anything is written: partitions that overlap, one outside the
// usable blocks, two with one entry number, an entry number of 0 or beyond the entry count, a name longer than 36
// UTF-16 units, a shape that does not fit the disk.
//
// Write order: the backup entry array and header in one write, then the primary header and entry array in one write,
// then block 0; each is flushed before the next. A write that fails part way thus leaves either the old layout
// (the primary is untouched until the backup is whole) or the new one. Block 0 keeps its bytes 0 to 439 (a boot
// loader) and gets the protective entry over the disk (capped at 0xFFFFFFFF blocks) or the hybrid MBR's entries.
// What was written is read back and compared; a mismatch is a CError.
class QUARN_API CGPTPartitionTableWriter : public virtual tavo::CBase {
 public:
  CGPTPartitionTableWriter();
  CGPTPartitionTableWriter(const CGPTPartitionTableWriter& other);
  CGPTPartitionTableWriter(CGPTPartitionTableWriter&& other) noexcept;
  CGPTPartitionTableWriter& operator=(const CGPTPartitionTableWriter& other);
  CGPTPartitionTableWriter& operator=(CGPTPartitionTableWriter&& other) noexcept;
  ~CGPTPartitionTableWriter() override;

  // Each setter keeps a reference to its object (null clears it), so the object must be made with new: one that
  // new did not make is refused with CInvalidArgError.
  void setGPTPartitionTable(CGPTPartitionTable* table);
  void setGPTPartitionTable(const tavo::P<CGPTPartitionTable>& table);
  // The MBR entries a hybrid MBR gives beside the GPT, written instead of the protective MBR; null for none.
  void setHybridMBR(CMBRPartitionTable* hybrid);
  void setHybridMBR(const tavo::P<CMBRPartitionTable>& hybrid);
  void setShape(const GPTShape& shape);
  // Judges the layout for the disk of geometry, and throws CError naming the first fault; writes nothing.
  void judge(const CDiskGeometry& geometry) const;
  // Judges, then writes onto target, whose byte 0 is the disk's block 0.
  void write(tavo::IIOStream& target, const CDiskGeometry& geometry);

 private:
  tavo::P<CGPTPartitionTable> table;
  tavo::P<CMBRPartitionTable> hybrid;
  GPTShape shape;
};

// Writes an MBR table of the model with logical partitions: the MBR with its primary entries (entry numbers 1 to 4
// place them in their slots; at most one of an extended type) and, for the logical partitions (entry numbers 5 on,
// in ascending order, each inside the extended partition), the chain of extended boot records as fdisk and sfdisk
// write it: one record per logical partition, the first in the extended partition's first block, each further one
// in the block right after the previous logical partition; a record holds its logical partition counted from the
// record and the link to the next record counted from the extended partition's start, the link covering the next
// record's area (from the record to the end of its logical partition). The disk signature is the table's; the MBR
// keeps its bytes 0 to 439.
//
// Refused with CError naming the partition, before anything is written: partitions that overlap (a logical
// partition lies inside its extended partition, and no two others share a block), one beyond the disk or over
// block 0, one whose start or size does not fit the 32-bit fields, two with one number, a logical partition outside
// the extended partition or with no room for its record, logical partitions without an extended partition.
//
// Write order: the extended boot records from the last to the first, then the MBR, each flushed; a write that fails
// part way leaves the old MBR in place. What was written is read back and compared; a mismatch is a CError.
class QUARN_API CMBRLayoutWriter : public virtual tavo::CBase {
 public:
  CMBRLayoutWriter();
  CMBRLayoutWriter(const CMBRLayoutWriter& other);
  CMBRLayoutWriter(CMBRLayoutWriter&& other) noexcept;
  CMBRLayoutWriter& operator=(const CMBRLayoutWriter& other);
  CMBRLayoutWriter& operator=(CMBRLayoutWriter&& other) noexcept;
  ~CMBRLayoutWriter() override;

  // Keeps a reference to the table, as the GPT writer's setters do.
  void setMBRPartitionTable(CMBRPartitionTable* table);
  void setMBRPartitionTable(const tavo::P<CMBRPartitionTable>& table);
  void judge(const CDiskGeometry& geometry) const;
  void write(tavo::IIOStream& target, const CDiskGeometry& geometry);

 private:
  tavo::P<CMBRPartitionTable> table;
};

// The repairs of a GPT in place, each judged, written in the order above and read back.
// relocateGPTBackup: the backup entry array and header moved to the disk's end (a disk that grew), the last usable
// block following it, every partition kept. rebuildGPTFrom: the damaged copy rebuilt from the other; refused with
// CError when the source copy is itself not valid.
enum class GPTCopy { Primary, Backup };
QUARN_API void relocateGPTBackup(tavo::IIOStream& disk, const CDiskGeometry& geometry);
QUARN_API void rebuildGPTFrom(GPTCopy source, tavo::IIOStream& disk, const CDiskGeometry& geometry);

// A copy of table for a clone: a new random disk GUID and new random unique GUIDs for its partitions (GPT), or a
// new random disk signature (MBR); everything else as it is.
QUARN_API tavo::P<CGPTPartitionTable> withNewGUIDs(const CGPTPartitionTable& table);
QUARN_API tavo::P<CMBRPartitionTable> withNewDiskSignature(const CMBRPartitionTable& table);

// What became of the system's view of a disk after a layout was written onto it (reloadAfterWrite).
struct ReloadResult {
  enum class Outcome {
    // The system re-read the partition table: it shows the new layout.
    Reloaded,
    // An image file, or a device whose partitions the system does not scan: there is nothing to reload.
    NotNeeded,
    // The system refused because partitions of the disk are in use: the table is written, and a reboot or
    // partx --update makes it seen.
    Busy,
  };
  Outcome outcome = Outcome::NotNeeded;
  // The system's message, when it refused.
  tavo::String message;
};

// Asks the system to re-read the partition table of the disk at path (used as given) after a writer wrote onto it.
// A failure other than the refusal of a busy disk throws the system's error.
QUARN_API ReloadResult reloadAfterWrite(const tavo::String& path);

}  // namespace quarn
