// File system boot sectors: sector size, cluster size, cluster count and the first cluster of a volume, and the
// reader that answers those questions for a mounted volume.
#pragma once

#include <quarn/export.h>

#include <tavo/base.h>
#include <tavo/streams.h>
#include <tavo/string.h>
#include <tavo/volumes.h>

#include <cstdint>

namespace quarn {

class QUARN_API IFileSystemHeader : public virtual tavo::IBase {
 public:
  ~IFileSystemHeader() override;
  // Reads and checks the header at the stream's position, which is byte 0 of the volume.
  virtual void load(tavo::IInStream& stream) = 0;
  virtual int getClusterSizeBytes() const = 0;
  virtual int getSectorSizeBytes() const = 0;
  virtual std::int64_t getTotalClusterCount() const = 0;
  // Where the first cluster of the data area starts, in bytes from the start of the volume.
  virtual int getFirstClusterOffsetBytes() const = 0;
  // The number the header gives that first cluster: 2 for FAT, 0 for exFAT and NTFS.
  virtual int getFirstClusterNumber() const = 0;
};

// The boot sector and BIOS parameter block of a FAT12, FAT16 or FAT32 volume.
class QUARN_API CFATHeader : public virtual tavo::CBase, public IFileSystemHeader {
 public:
  struct Raw {
    unsigned char jump[3];               // 0
    unsigned char oemName[8];            // 3
    unsigned char bytesPerSector[2];     // 11
    unsigned char sectorsPerCluster[1];  // 13
    unsigned char reservedSectors[2];    // 14
    unsigned char fatCount[1];           // 16
    unsigned char rootEntryCount[2];     // 17
    unsigned char totalSectors16[2];     // 19
    unsigned char media[1];              // 21
    unsigned char sectorsPerFAT16[2];    // 22
    unsigned char sectorsPerTrack[2];    // 24
    unsigned char headCount[2];          // 26
    unsigned char hiddenSectors[4];      // 28
    unsigned char totalSectors32[4];     // 32
    unsigned char sectorsPerFAT32[4];    // 36
    unsigned char extFlags[2];           // 40
    unsigned char fsVersion[2];          // 42
    unsigned char rootCluster[4];        // 44
    unsigned char fsInfoSector[2];       // 48
    unsigned char rest[303];             // 50
  };

  // 353 zero bytes.
  CFATHeader();
  CFATHeader(const CFATHeader& other);
  CFATHeader(CFATHeader&& other) noexcept;
  CFATHeader& operator=(const CFATHeader& other);
  CFATHeader& operator=(CFATHeader&& other) noexcept;
  ~CFATHeader() override;

  void load(tavo::IInStream& stream) override;
  int getClusterSizeBytes() const override;
  int getSectorSizeBytes() const override;
  std::int64_t getTotalClusterCount() const override;
  int getFirstClusterOffsetBytes() const override;
  int getFirstClusterNumber() const override;
  int getNumberOfSectors() const;
  int getSectorsPerFAT() const;
  // 12, 16 or 32, as the drivers decide: 32 when the 16-bit sectors-per-FAT field is 0, else 12 below 4085 data
  // clusters and 16 from there on.
  int getFATType() const;
  // The label of the extended boot record, trailing spaces removed; empty when the sector carries none, or the
  // placeholder "NO NAME".
  tavo::String getVolumeLabel() const;
  // The volume ID of the extended boot record; 0 when the sector carries none.
  std::uint32_t getVolumeSerialNumber() const;
  Raw& getRaw();
  const Raw& getRaw() const;

 private:
  Raw raw;
};

// The main boot sector of an exFAT volume.
class QUARN_API CExFATHeader : public virtual tavo::CBase, public IFileSystemHeader {
 public:
  struct Raw {
    unsigned char jump[3];                     // 0
    unsigned char fileSystemName[8];           // 3   "EXFAT   "
    unsigned char mustBeZero[53];              // 11
    unsigned char partitionOffset[8];          // 64
    unsigned char volumeLength[8];             // 72
    unsigned char fatOffset[4];                // 80
    unsigned char fatLength[4];                // 84
    unsigned char clusterHeapOffset[4];        // 88
    unsigned char clusterCount[4];             // 92
    unsigned char firstClusterOfRootDir[4];    // 96
    unsigned char volumeSerialNumber[4];       // 100
    unsigned char fileSystemRevision[2];       // 104
    unsigned char volumeFlags[2];              // 106
    unsigned char bytesPerSectorShift[1];      // 108
    unsigned char sectorsPerClusterShift[1];   // 109
    unsigned char numberOfFats[1];             // 110
    unsigned char driveSelect[1];              // 111
    unsigned char percentInUse[1];             // 112
    unsigned char reserved[7];                 // 113
    unsigned char bootCode[390];               // 120
    unsigned char bootSignature[2];            // 510
  };

  // 512 zero bytes.
  CExFATHeader();
  CExFATHeader(const CExFATHeader& other);
  CExFATHeader(CExFATHeader&& other) noexcept;
  CExFATHeader& operator=(const CExFATHeader& other);
  CExFATHeader& operator=(CExFATHeader&& other) noexcept;
  ~CExFATHeader() override;

  void load(tavo::IInStream& stream) override;
  int getClusterSizeBytes() const override;
  int getSectorSizeBytes() const override;
  std::int64_t getTotalClusterCount() const override;
  int getFirstClusterOffsetBytes() const override;
  // 0, although exFAT itself numbers its first data cluster 2: a cluster's number here is its index in the
  // allocation bitmap, which counts from the first data cluster. Add 2 for the number exFAT's own structures use.
  int getFirstClusterNumber() const override;
  int getClusterSizeSectors() const;

  // Whether the sector at the stream's position names exFAT as its file system; the position is left past it.
  static bool isExFATBootSector(tavo::IInStream& stream);
  Raw& getRaw();
  const Raw& getRaw() const;

 private:
  Raw raw;
};

// The values the system reports for an NTFS volume; nothing is read from the disk.
class QUARN_API CNTFSHeader : public virtual tavo::CBase, public IFileSystemHeader {
 public:
  CNTFSHeader(int clusterSizeBytes, int sectorSizeBytes, std::int64_t totalClusterCount);
  CNTFSHeader(const CNTFSHeader& other);
  CNTFSHeader(CNTFSHeader&& other) noexcept;
  CNTFSHeader& operator=(const CNTFSHeader& other);
  CNTFSHeader& operator=(CNTFSHeader&& other) noexcept;
  ~CNTFSHeader() override;

  // Reads nothing.
  void load(tavo::IInStream& stream) override;
  int getClusterSizeBytes() const override;
  int getSectorSizeBytes() const override;
  std::int64_t getTotalClusterCount() const override;
  int getFirstClusterOffsetBytes() const override;
  int getFirstClusterNumber() const override;

 private:
  int clusterSizeBytes;
  int sectorSizeBytes;
  std::int64_t totalClusterCount;
};

// The boot sector of an NTFS volume, read from the disk: its BIOS parameter block and the place of the MFT.
class QUARN_API CNTFSBootSector : public virtual tavo::CBase {
 public:
  struct Raw {
    unsigned char jump[3];                    // 0
    unsigned char oemID[8];                   // 3   "NTFS    "
    unsigned char bytesPerSector[2];          // 11
    unsigned char sectorsPerCluster[1];       // 13
    unsigned char reserved1[7];               // 14
    unsigned char media[1];                   // 21
    unsigned char reserved2[2];               // 22
    unsigned char sectorsPerTrack[2];         // 24
    unsigned char headCount[2];               // 26
    unsigned char hiddenSectors[4];           // 28
    unsigned char reserved3[8];               // 32
    unsigned char totalSectors[8];            // 40
    unsigned char mftClusterNumber[8];        // 48
    unsigned char mftMirrorClusterNumber[8];  // 56
    unsigned char clustersPerFileRecord[1];   // 64
    unsigned char reserved4[3];               // 65
    unsigned char clustersPerIndexBlock[1];   // 68
    unsigned char reserved5[3];               // 69
    unsigned char volumeSerialNumber[8];      // 72
    unsigned char checksum[4];                // 80
    unsigned char bootCode[426];              // 84
    unsigned char bootSignature[2];           // 510
  };

  // 512 zero bytes.
  CNTFSBootSector();
  CNTFSBootSector(const CNTFSBootSector& other);
  CNTFSBootSector(CNTFSBootSector&& other) noexcept;
  CNTFSBootSector& operator=(const CNTFSBootSector& other);
  CNTFSBootSector& operator=(CNTFSBootSector&& other) noexcept;
  ~CNTFSBootSector() override;

  // Reads the boot sector at the stream's position, which is byte 0 of the volume; throws tavo::CError when it
  // is not an NTFS boot sector or its parameters are out of range.
  void load(tavo::IInStream& stream);
  int getSectorSizeBytes() const;
  int getClusterSizeBytes() const;
  std::int64_t getTotalSectorCount() const;
  std::int64_t getTotalClusterCount() const;
  std::int64_t getMFTClusterNumber() const;
  std::int64_t getMFTOffsetBytes() const;
  std::uint64_t getVolumeSerialNumber() const;
  Raw& getRaw();
  const Raw& getRaw() const;

  // Whether the sector at the stream's position names NTFS as its file system; the position is left past it.
  static bool isNTFSBootSector(tavo::IInStream& stream);

 private:
  Raw raw;
};

// Answers a mounted volume's file system questions from the header that suits its file system name ("NTFS",
// "FAT", "FAT16", "FAT32", "exFAT"), loaded from the volume on the first question and kept once loaded. Copies
// share the volume information and any header already loaded.
class QUARN_API CVolumeInfoReader : public virtual tavo::CBase {
 public:
  explicit CVolumeInfoReader(const tavo::CVolumePointer& volume);
  CVolumeInfoReader(const CVolumeInfoReader& other);
  CVolumeInfoReader(CVolumeInfoReader&& other);
  CVolumeInfoReader& operator=(const CVolumeInfoReader& other);
  CVolumeInfoReader& operator=(CVolumeInfoReader&& other);
  ~CVolumeInfoReader() override;

  int getClusterSizeBytes();
  int getSectorSizeBytes();
  std::int64_t getTotalClusterCount();
  int getFirstClusterOffsetBytes();
  int getFirstClusterNumber();

 protected:
  // Loads the header unless one is kept; a failed load keeps none, so the next question tries again.
  void ensureHaveHeader();

 private:
  tavo::CVolumePointer volume;
  tavo::P<tavo::COnDemandVolumeInfo> volumeInfo;
  tavo::P<IFileSystemHeader> header;
};

}  // namespace quarn
