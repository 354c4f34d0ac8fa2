// Partition tables: a kind, a disk identifier and an ordered list of shared extents.
#pragma once

#include <quarn/export.h>
#include <quarn/extents.h>

#include <tavo/base.h>
#include <tavo/collections.h>
#include <tavo/streams.h>
#include <tavo/string.h>
#include <tavo/unique_id.h>

#include <cstdint>

namespace quarn {

// Copies share the extent list: an extent added through one copy is seen through all.
class QUARN_API CPartitionTable : public virtual tavo::CBase {
 public:
  enum Type : std::int32_t {
    TYPE_MBR = 1,
    TYPE_GPT = 2,
  };

  CPartitionTable(const CPartitionTable& other);
  CPartitionTable(CPartitionTable&& other) noexcept;
  CPartitionTable& operator=(const CPartitionTable& other);
  CPartitionTable& operator=(CPartitionTable&& other) noexcept;
  ~CPartitionTable() override;

  // Appends a shared reference to extent, which must be made with new: the table's last release deletes it. Null,
  // and an extent that new did not make, are refused with CInvalidArgError.
  void add(CDiskExtent* extent);
  void add(const tavo::P<CDiskExtent>& extent);
  // A new enumerator over the table's own list, in insertion order.
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> getDiskExtents() const;
  tavo::TArray<tavo::P<CDiskExtent>>& getDiskExtentArray() const;
  Type getType() const;
  virtual tavo::String getDiskSignatureString() const = 0;

 protected:
  explicit CPartitionTable(Type type);

 private:
  Type type;
  tavo::P<tavo::TArray<tavo::P<CDiskExtent>>> extents;
};

class QUARN_API CMBRPartitionTable : public CPartitionTable {
 public:
  explicit CMBRPartitionTable(unsigned int signature);
  CMBRPartitionTable(const CMBRPartitionTable& other);
  CMBRPartitionTable(CMBRPartitionTable&& other) noexcept;
  CMBRPartitionTable& operator=(const CMBRPartitionTable& other);
  CMBRPartitionTable& operator=(CMBRPartitionTable&& other) noexcept;
  ~CMBRPartitionTable() override;

  unsigned int getSignature() const;
  // Lower-case hexadecimal without prefix or leading zeros ("1f0").
  tavo::String getDiskSignatureString() const override;

 private:
  unsigned int signature;
};

class QUARN_API CGPTPartitionTable : public CPartitionTable {
 public:
  explicit CGPTPartitionTable(tavo::CUniqueID diskID);
  CGPTPartitionTable(const CGPTPartitionTable& other);
  CGPTPartitionTable(CGPTPartitionTable&& other) noexcept;
  CGPTPartitionTable& operator=(const CGPTPartitionTable& other);
  CGPTPartitionTable& operator=(CGPTPartitionTable&& other) noexcept;
  ~CGPTPartitionTable() override;

  tavo::CUniqueID getGPTDiskID() const;
  // The GUID's text form.
  tavo::String getDiskSignatureString() const override;

  // Loads the GPT of the disk behind stream (byte 0 is block 0) into this table, from the primary header or,
  // when that is not valid, the alternate one: the disk GUID, one partition per used entry and the extents of
  // the two GPT areas, each when asked for. Throws CError when neither header is valid.
  void readFromDiskStream(tavo::IInStream& stream, int blockSize, std::uint64_t diskLengthBlocks, bool readDiskID,
                          bool readPartitions, bool addGPTExtents);
  // The same, with block 1 already read into primaryHeaderBlock (blockSize bytes), so that the primary header
  // takes no read of its own.
  void readFromDiskStream(tavo::IInStream& stream, int blockSize, std::uint64_t diskLengthBlocks,
                          const unsigned char* primaryHeaderBlock, bool readDiskID, bool readPartitions,
                          bool addGPTExtents);

  // The entry array as the loading read it whole: the block of the header that declares it, the array's place and
  // shape as that header gives them, and the CRC32 the loading took of it on the way.
  struct LoadedEntryArray {
    std::uint64_t headerBlock = 0;
    std::uint64_t blockSize = 0;
    std::uint64_t startLBA = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t entrySize = 0;
    std::uint32_t crc = 0;
  };
  // False unless the last loading read the partitions' array whole with its CRC32 asked for: not where partitions
  // were not asked for, nor for an array that runs past the disk or the stream or is larger than the layout check
  // reads.
  bool getLoadedEntryArray(LoadedEntryArray& array) const;
  // Whether later loadings take the CRC32 of an array they read whole, for getLoadedEntryArray: a caller that runs
  // the layout check over the same stream asks for it, so that the check need not read the array again. The
  // loading itself compares it with nothing, so it is not taken unless asked for. Copies keep the choice.
  void setEntryArrayCRCTaken(bool taken);

 private:
  tavo::CUniqueID diskID;
  bool entryArrayCRCTaken = false;
  bool entryArrayLoaded = false;
  LoadedEntryArray loadedEntryArray;
};

}  // namespace quarn
