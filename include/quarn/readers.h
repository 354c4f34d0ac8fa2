// Partition table readers: the interface with its factory, the reader that parses the sectors itself, and the
// reader that takes the layout from the operating system.
#pragma once

#include <quarn/export.h>
#include <quarn/extents.h>
#include <quarn/tables.h>
#include <quarn/volumes.h>

#include <tavo/base.h>
#include <tavo/streams.h>
#include <tavo/string.h>

#include <cstdint>

namespace quarn {

// The block size a disk image was written with, 512 or 4096. A primary GPT header at byte 512 means 512. Else
// 4096 when block 0 holds a GPT protective entry and a header stands at byte 4096. Else, for a protective MBR
// whose primary header is damaged, the size at which a valid alternate header lies in the image's last block
// (512 first). 512 otherwise: an MBR disk, or none. Only those places are read; the stream's position is left
// wherever the last read ended.
QUARN_API std::uint64_t detectImageBlockSize(tavo::IInStream& stream);

// "\\.\PhysicalDriveN" of the whole disk that the open device handle (a Windows HANDLE) is on, from the system's
// device number of it; empty when the handle is on no whole disk: an image file, or a partition, whose blocks count
// from the partition's start. The handle is left as it is.
QUARN_API tavo::String getPhysicalDrivePath(void* handle);

// Answers a drive's geometry, its MBR and GPT tables, and which of the two describes the disk.
class QUARN_API IPartitionTableReader : public virtual tavo::IBase {
 public:
  ~IPartitionTableReader() override;
  virtual void readFromDisk(const tavo::String& path) = 0;
  virtual tavo::P<CDiskGeometry> getDiskGeometry() = 0;
  virtual tavo::P<CPartitionTable> getDefaultTable() = 0;
  virtual tavo::P<CMBRPartitionTable> getMBRTable() = 0;
  virtual tavo::P<CGPTPartitionTable> getGPTTable() = 0;

  // The library's reader: always a CPartitionTableReader_Windows over volumeDiskExtents, which must not be null.
  // The reader keeps a reference to the map, which must therefore be made with new (CInvalidArgError otherwise).
  static tavo::P<IPartitionTableReader> newPartitionTableReader(CVolumeDiskExtents* volumeDiskExtents);
  static tavo::P<IPartitionTableReader> newPartitionTableReader(const tavo::P<CVolumeDiskExtents>& volumeDiskExtents);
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

  // CGPTPartitionTable::setEntryArrayCRCTaken for the GPT tables of later reads, for a caller that runs the layout
  // check over the same stream.
  void setEntryArrayCRCTaken(bool taken);

 private:
  // readFromStream with a geometry the reader may keep as it is.
  void readFromStreamKeeping(tavo::IInStream& stream, const tavo::P<CDiskGeometry>& geometry);

  bool entryArrayCRCTaken = false;
  tavo::P<CDiskGeometry> geometry;
  tavo::P<CMBRPartitionTable> mbrTable;
  tavo::P<CGPTPartitionTable> gptTable;
};

// Takes the drive layout from the operating system, enriches each partition with the mounted volume that the map
// finds inside it, keeps only the outermost MBR containers, and adds the unclaimed blocks among blocks 0 to 62.
// Each partition's entry number is the layout's PartitionNumber (on Linux the kernel's, as its node is named).
// A container (an extended partition of type 0x05, 0x0F or 0x85, or an EBR link) carries no volume: the volumes
// inside it are its logical partitions'. Copies share the map, the geometry and the tables.
class QUARN_API CPartitionTableReader_Windows : public virtual tavo::CBase, public IPartitionTableReader {
 public:
  // Keeps a reference to volumeDiskExtents, which must be made with new; throws CInvalidArgError when it is null
  // or new did not make it.
  explicit CPartitionTableReader_Windows(CVolumeDiskExtents* volumeDiskExtents);
  explicit CPartitionTableReader_Windows(const tavo::P<CVolumeDiskExtents>& volumeDiskExtents);
  CPartitionTableReader_Windows(const CPartitionTableReader_Windows& other);
  CPartitionTableReader_Windows(CPartitionTableReader_Windows&& other) noexcept;
  CPartitionTableReader_Windows& operator=(const CPartitionTableReader_Windows& other);
  CPartitionTableReader_Windows& operator=(CPartitionTableReader_Windows&& other) noexcept;
  ~CPartitionTableReader_Windows() override;

  // path: a physical drive path, or a host path of a whole disk. Volumes are looked up under the drive's physical
  // drive path "\\.\PhysicalDriveN", N from IOCTL_STORAGE_GET_DEVICE_NUMBER of the open device, rather than
  // under path: the map keeps them under that name (from the disk numbers of their extents), so another name of
  // the same disk (a host path, another spelling) finds them too. A device that is no whole disk (a file, a
  // partition, whose blocks count from its own start) is looked up under path, where no drive's volumes lie.
  void readFromDisk(const tavo::String& path) override;
  tavo::P<CDiskGeometry> getDiskGeometry() override;
  // The GPT table on a GPT disk, the MBR table on an MBR disk, empty otherwise.
  tavo::P<CPartitionTable> getDefaultTable() override;
  tavo::P<CMBRPartitionTable> getMBRTable() override;
  tavo::P<CGPTPartitionTable> getGPTTable() override;

 protected:
  // Empties the results; the map stays.
  void init();

 private:
  tavo::P<CVolumeDiskExtents> volumeDiskExtents;
  tavo::P<CDiskGeometry> geometry;
  tavo::P<CPartitionTable> defaultTable;
  tavo::P<CMBRPartitionTable> mbrTable;
  tavo::P<CGPTPartitionTable> gptTable;
};

}  // namespace quarn
