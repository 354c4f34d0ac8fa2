// What lies on a partition: its file system, label and UUID, named from the partition's first sectors.
#pragma once

#include <quarn/export.h>

#include <tavo/base.h>
#include <tavo/collections.h>
#include <tavo/streams.h>
#include <tavo/string.h>

#include <cstdint>

namespace quarn {

// Names the content of a partition from its own sectors: FAT12/16/32, exFAT and NTFS through their boot sectors,
// and ext2/3/4, XFS, Btrfs, Linux swap, LUKS 1 and 2 (version 2 also by its secondary header at 16, 32 or 64 KiB
// where the primary one is damaged), ISO 9660, HFS+, APFS containers and BitLocker through their documented
// superblocks (HFS+ with its label from the catalog's root folder record and the UUID derived from its volume
// identifier); what servers keep on partitions too: LVM2 physical volumes, Linux md RAID members (superblocks 0.90
// and 1.0 at the end, 1.1 and 1.2 at the start) and the private header of a Windows dynamic disk's LDM database in
// the partition's last block. Each structure read must lie whole inside the partition. Content it does not
// recognise is FILE_SYSTEM_UNKNOWN, never an error; a failing read is one. Once a format is recognised, the others
// are tried on the bytes already read, with no further read (but for the rest of the first 68 KiB where the reads
// had gone past the first 4 KiB): where a second one holds too (a FAT boot sector
// written over an older ext4, whose superblock is still there), neither is named with confidence, and
// getSignatures() gives both. An md superblock at the end is looked for after them all, and where one holds the
// partition is a RAID member and nothing else, as the systems see it: its start holds the array's own data.
//
// The reads are bounded: the partition's first 4 KiB, and only when they name nothing, the places within its
// first 68 KiB where the formats that begin further in keep their superblocks (4 to 36 and 64 to 68 KiB
// for a partition of no known format), each byte read once; then at most two 4 KiB pieces further in for a label
// (a FAT or exFAT root directory, an NTFS $Volume record, an HFS+ catalog's header node and first leaf node), and
// one 4 KiB piece for each md superblock at the end, where nothing is named the one 8 to 12 KiB before the end
// running on through the last block, which holds the LDM header: kMaxReadBytes (84 KiB) in all. Each read starts
// and ends on a boundary of the disk's blocks and of the stream's granules, which adds less than two such units to
// each.
class QUARN_API CFileSystemProbe : public virtual tavo::CBase {
 public:
  enum FileSystem {
    FILE_SYSTEM_UNKNOWN,
    FILE_SYSTEM_FAT12,
    FILE_SYSTEM_FAT16,
    FILE_SYSTEM_FAT32,
    FILE_SYSTEM_EXFAT,
    FILE_SYSTEM_NTFS,
    FILE_SYSTEM_EXT2,
    FILE_SYSTEM_EXT3,
    FILE_SYSTEM_EXT4,
    FILE_SYSTEM_XFS,
    FILE_SYSTEM_BTRFS,
    FILE_SYSTEM_SWAP,
    FILE_SYSTEM_LUKS1,
    FILE_SYSTEM_LUKS2,
    FILE_SYSTEM_ISO9660,
    FILE_SYSTEM_HFS_PLUS,
    FILE_SYSTEM_APFS,
    FILE_SYSTEM_BITLOCKER,
    FILE_SYSTEM_LVM2_MEMBER,
    FILE_SYSTEM_LINUX_RAID_MEMBER,
    FILE_SYSTEM_LDM,
  };

  static const std::uint64_t kMaxReadBytes;

  // Names nothing yet: FILE_SYSTEM_UNKNOWN with an empty label and UUID.
  CFileSystemProbe();
  CFileSystemProbe(const CFileSystemProbe& other);
  CFileSystemProbe(CFileSystemProbe&& other) noexcept;
  CFileSystemProbe& operator=(const CFileSystemProbe& other);
  CFileSystemProbe& operator=(CFileSystemProbe&& other) noexcept;
  ~CFileSystemProbe() override;

  // Names what lies in the lengthBytes bytes at offsetBytes of stream, a disk of blockSize-byte blocks (512 to
  // 65536); offsetBytes is a multiple of blockSize. Throws tavo::CInvalidArgError for another block size or
  // offset, and the stream's error when a read fails; what was found before the failing read is kept then (an NTFS
  // volume whose label cannot be read is still NTFS, with its serial number), and getFailedRead() says where it lay.
  void probe(tavo::IInStream& stream, std::uint64_t offsetBytes, std::uint64_t lengthBytes, int blockSize);

  // The one format recognised; FILE_SYSTEM_UNKNOWN where none is, or where more than one is.
  FileSystem getFileSystem() const;
  // Every format whose identity holds, in the order of the FileSystem values: empty when none does, two or more
  // when getFileSystem() names none for that reason.
  tavo::TArray<FileSystem> getSignatures() const;
  // The file system's name as getFileSystemName(FileSystem) gives it.
  tavo::String getFileSystemName() const;
  // The volume label the file system stores, empty when it stores none or no format is named. FAT's is the root directory's volume entry,
  // which the systems that mount the volume show and keep current; the boot sector's copy only where the root
  // directory has no volume entry in reach, none where that entry was deleted.
  tavo::String getLabel() const;
  // The identifier as the field's tools print it: "8-4-4-4-12" hexadecimal for the formats that store a UUID,
  // "XXXX-XXXX" for the FAT and exFAT volume ID, 16 hexadecimal digits for the NTFS serial number, the creation
  // time "YYYY-MM-DD-HH-MM-SS-CC" for ISO 9660; empty when the format stores none.
  tavo::String getUUID() const;
  // Where the read lay that made the last probe throw, in the disk's blocks counted from the stream's start; false
  // where no read failed.
  bool getFailedRead(std::uint64_t& firstBlock, std::uint64_t& blockCount) const;

  // "FAT12", "FAT16", "FAT32", "exFAT", "NTFS", "ext2", "ext3", "ext4", "XFS", "Btrfs", "swap", "LUKS1", "LUKS2",
  // "ISO9660", "HFS+", "APFS", "BitLocker", "LVM2_member", "linux_raid_member", "LDM" or "unknown".
  static tavo::String getFileSystemName(FileSystem fileSystem);

 private:
  FileSystem fileSystem;
  tavo::TArray<FileSystem> signatures;
  tavo::String label;
  tavo::String uuid;
  bool readFailed;
  std::uint64_t failedFirstBlock;
  std::uint64_t failedBlockCount;
};

}  // namespace quarn
