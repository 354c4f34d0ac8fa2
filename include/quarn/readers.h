// Partition table readers: the interface and the reader that parses the sectors itself.
#pragma once

#include <quarn/export.h>
#include <quarn/extents.h>
#include <quarn/tables.h>

#include <tavo/base.h>
#include <tavo/streams.h>
#include <tavo/string.h>

namespace quarn {

// Answers a drive's geometry, its MBR and GPT tables, and which of the two describes the disk.
class QUARN_API IPartitionTableReader : public virtual tavo::IBase {
 public:
  ~IPartitionTableReader() override;
  virtual void readFromDisk(const tavo::String& path) = 0;
  virtual tavo::P<CDiskGeometry> getDiskGeometry() = 0;
  virtual tavo::P<CPartitionTable> getDefaultTable() = 0;
  virtual tavo::P<CMBRPartitionTable> getMBRTable() = 0;
  virtual tavo::P<CGPTPartitionTable> getGPTTable() = 0;
};

// Reads block 0 and, on a protective MBR, the GPT, from a drive or from any stream over a disk image.
// Copies share the geometry and tables of the reader they copy.
class QUARN_API CPartitionTableReader_Own : public virtual tavo::CBase, public IPartitionTableReader {
 public:
  CPartitionTableReader_Own();
  CPartitionTableReader_Own(const CPartitionTableReader_Own& other);
  CPartitionTableReader_Own(CPartitionTableReader_Own&& other) noexcept;
  CPartitionTableReader_Own& operator=(const CPartitionTableReader_Own& other);
  CPartitionTableReader_Own& operator=(CPartitionTableReader_Own&& other) noexcept;
  ~CPartitionTableReader_Own() override;

  void readFromDisk(const tavo::String& path) override;
  // stream stands at byte 0 of the disk that geometry describes.
  void readFromStream(tavo::IInStream& stream, const CDiskGeometry& geometry);

  tavo::P<CDiskGeometry> getDiskGeometry() override;
  // The GPT table when there is one, else the MBR table (which may be empty too).
  tavo::P<CPartitionTable> getDefaultTable() override;
  tavo::P<CMBRPartitionTable> getMBRTable() override;
  tavo::P<CGPTPartitionTable> getGPTTable() override;

 private:
  tavo::P<CDiskGeometry> geometry;
  tavo::P<CMBRPartitionTable> mbrTable;
  tavo::P<CGPTPartitionTable> gptTable;
};

}  // namespace quarn
