// Partitions of MBR and GPT tables, and the MBR type bytes the library knows.
#pragma once

#include <quarn/export.h>
#include <quarn/extents.h>

#include <tavo/string.h>
#include <tavo/unique_id.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarn {

class QUARN_API CPartition : public CDiskExtent {
 public:
  enum PartitionFormat : std::int32_t {
    FORMAT_MBR = 0,
    FORMAT_GPT = 1,
  };

  // Note the order of the strings: file system before label.
  CPartition(std::uint64_t start, std::uint64_t length, std::uint64_t blockSize, PartitionFormat partitionFormat,
             bool hidden, tavo::String osDisplayName, tavo::String volumeFileSystem, tavo::String volumeLabel,
             tavo::String volumeSerialNumber, const tavo::String& volumeDevicePath);
  CPartition(const CPartition& other);
  CPartition(CPartition&& other);
  CPartition& operator=(const CPartition& other);
  CPartition& operator=(CPartition&& other);
  ~CPartition() override;

  PartitionFormat getPartitionFormat() const;
  bool isHidden() const;
  tavo::String getOSDisplayName() const;
  tavo::String getVolumeLabel() const;
  tavo::String getVolumeFileSystem() const;
  tavo::String getVolumeSerialNumber() const;
  tavo::String getVolumeDevicePath() const;
  // The entry's number as the partitioning tools count them: GPT entry index + 1, MBR slot 1-4, logical
  // partitions 5, 6, ... in chain order; 0 for a partition that has none.
  unsigned int getEntryNumber() const;
  void setEntryNumber(unsigned int entryNumber);
  // Whether the partition's space holds further (logical) partitions.
  virtual bool isContainerPartition() const = 0;

 protected:
  // A partition without the strings of a volume: all of them empty.
  CPartition(std::uint64_t start, std::uint64_t length, std::uint64_t blockSize, PartitionFormat partitionFormat,
             bool hidden);
  // formatText: the format's own text (a GPT partition's name), kept with the volume's strings.
  CPartition(std::uint64_t start, std::uint64_t length, std::uint64_t blockSize, PartitionFormat partitionFormat,
             bool hidden, const tavo::String& osDisplayName, const tavo::String& volumeFileSystem,
             const tavo::String& volumeLabel, const tavo::String& volumeSerialNumber,
             const tavo::String& volumeDevicePath, const tavo::String& formatText);
  // Sets the format's own text from count UTF-16 code units, by the rule of tavo::String::fromUTF16.
  void setFormatTextFromUTF16(const char16_t* units, std::size_t count);
  tavo::String getFormatText() const;

 private:
  enum TextSlot : std::size_t {
    TEXT_OS_DISPLAY_NAME,
    TEXT_VOLUME_LABEL,
    TEXT_VOLUME_FILE_SYSTEM,
    TEXT_VOLUME_SERIAL_NUMBER,
    TEXT_VOLUME_DEVICE_PATH,
    TEXT_FORMAT,
    TEXT_SLOT_COUNT,
  };

  tavo::String getText(TextSlot slot) const;

  PartitionFormat partitionFormat;
  bool hidden;
  // The texts end to end in slot order, so that a partition keeps all of them in one allocation, and none when
  // they are all empty (as a partition read from the disk's own sectors has them); textEnds[slot] is where the
  // slot's text ends.
  std::wstring texts;
  std::array<std::size_t, TEXT_SLOT_COUNT> textEnds = {};
  unsigned int entryNumber = 0;
};

class QUARN_API CMBRPartition : public CPartition {
 public:
  CMBRPartition(std::uint64_t start, std::uint64_t length, std::uint64_t blockSize, unsigned char mbrType,
                bool boot, tavo::String osDisplayName, tavo::String volumeFileSystem, tavo::String volumeLabel,
                tavo::String volumeSerialNumber, const tavo::String& volumeDevicePath);
  // A partition read from the disk itself, with no volume's strings.
  CMBRPartition(std::uint64_t start, std::uint64_t length, std::uint64_t blockSize, unsigned char mbrType, bool boot);
  CMBRPartition(const CMBRPartition& other);
  CMBRPartition(CMBRPartition&& other);
  CMBRPartition& operator=(const CMBRPartition& other);
  CMBRPartition& operator=(CMBRPartition&& other);
  ~CMBRPartition() override;

  unsigned char getMBRType() const;
  bool isBootPartition() const;
  // True for the extended types 0x05 and 0x0F.
  bool isContainerPartition() const override;
  // Whether the partition's first block starts a chain of extended boot records, as Linux and the partitioning
  // tools walk them: the types 0x05, 0x0F and 0x85. Such a partition holds logical partitions and no volume of its
  // own, although 0x85 is no container above.
  bool isExtendedPartition() const;

  static bool isHiddenMBRType(unsigned char mbrType);
  // The type bytes of isExtendedPartition.
  static bool isExtendedMBRType(unsigned char mbrType);
  // The type byte that suits a file system name ("NTFS", "FAT32", ...), 0x83 for names it does not know.
  static unsigned char getMBRTypeFromFileSystemString(const tavo::String& fileSystem);

 private:
  unsigned char mbrType;
  bool boot;
};

class QUARN_API CGPTPartition : public CPartition {
 public:
  CGPTPartition(std::uint64_t start, std::uint64_t length, std::uint64_t blockSize, tavo::CUniqueID gptType,
                tavo::String gptName, std::uint64_t gptFlags, tavo::String osDisplayName,
                tavo::String volumeFileSystem, tavo::String volumeLabel, tavo::String volumeSerialNumber,
                const tavo::String& volumeDevicePath);
  // A partition read from the disk itself, with no volume's strings; the name from count UTF-16 code units, by the
  // rule of tavo::String::fromUTF16.
  CGPTPartition(std::uint64_t start, std::uint64_t length, std::uint64_t blockSize, tavo::CUniqueID gptType,
                const char16_t* gptNameUnits, std::size_t gptNameCount, std::uint64_t gptFlags);
  CGPTPartition(const CGPTPartition& other);
  CGPTPartition(CGPTPartition&& other);
  CGPTPartition& operator=(const CGPTPartition& other);
  CGPTPartition& operator=(CGPTPartition&& other);
  ~CGPTPartition() override;

  tavo::CUniqueID getGPTType() const;
  tavo::String getGPTName() const;
  std::uint64_t getGPTFlags() const;
  // The partition's unique GUID from its entry; all zero where none is known.
  tavo::CUniqueID getGPTID() const;
  void setGPTID(const tavo::CUniqueID& gptID);
  // Always false.
  bool isContainerPartition() const override;

 private:
  tavo::CUniqueID gptType;
  std::uint64_t gptFlags;
  tavo::CUniqueID gptID;
};

}  // namespace quarn
