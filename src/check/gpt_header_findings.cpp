// The GPT examination: which header is valid and which one the loading uses, where the alternate header lies,
// what each header declares, whether the two agree, and the CRC32 of each entry array.
#include "check/examinations.h"
#include "check/gpt_entry_ranges.h"
#include "check/gpt_partition_findings.h"

#include "formats/disk_limits.h"
#include "formats/gpt_areas.h"
#include "formats/gpt_entry_array.h"
#include "formats/gpt_entry_reading.h"

#include <quarn/gpt.h>

#include <disk_layout/little_endian.h>

#include <cstdint>
#include <optional>

namespace quarn {

namespace le = disk_layout::le;

namespace check {
namespace {

// Besides locating the primary header, this is the lowest block readHeader will read, and
// examineArrayCRC compares against it to choose between the primary and the backup finding code.
constexpr std::uint64_t kPrimaryHeaderBlock = 1;

// One attempt to read a header. The fields of header mean something only while valid is true;
// valid is false both for a header that failed its check and for a block that was not read. name
// is the word the messages use for it.
struct HeaderRead {
  CGPTHeader header;
  std::uint64_t block;
  bool valid;
  const char* name;
};

// Block 0 and blocks off the disk are not read: they give an empty header with valid false, so
// callers can pass a block number taken from disk without testing it first. A read moves the
// position of the disk's shared stream.
HeaderRead readHeader(const CheckedDisk& disk, std::uint64_t block, const char* name) {
  HeaderRead read{CGPTHeader(), block, false, name};
  if (block >= kPrimaryHeaderBlock && disk.hasBlock(block)) {
    // hasBlock has just confirmed that this byte offset can be computed, so the product does not
    // wrap.
    disk.stream.setPosition(block * disk.blockSize);
    read.header.load(disk.stream);
    read.valid = read.header.isOK();
  }
  return read;
}

// The opening of a message, without a closing space: callers append text that starts with one.
tavo::String headerText(const HeaderRead& read) {
  return tavo::String("The ") + read.name + " GPT header in block " + decimal(read.block).c_str();
}

// Eight hex digits with leading zeros, so 0x1a2b becomes 00001a2b and stored and computed values
// line up in a message.
tavo::String hex32(std::uint32_t value) {
  return tavo::String::format("%08x", value);
}

// The backup area as the loading's extents place it for the primary header: always at the end of the disk.
BlockRange claimedBackupArea(const CheckedDisk& disk, const CGPTHeader& primary) {
  // Only the size of the primary's entry array is taken from the header; the position comes from
  // the disk's length, not from the alternate block the header names.
  return gpt::backupArea(gpt::entryArrayBlocks(primary, disk.blockSize), disk.blockSize, disk.lengthBlocks);
}

// The alternate header the valid primary one points to; the loading only ever looks in the last block.
HeaderRead findAlternate(const CheckedDisk& disk, const HeaderRead& primary, const HeaderRead& atEnd,
                         FindingList& findings) {
  // This number comes from the disk and may be anything, including 0, 1 or a block past the end.
  std::uint64_t named = primary.header.getOtherLBA();
  if (named == atEnd.block) {
    if (!atEnd.valid) {
      findings.add(FindingCode::GPTBackupHeaderInvalid,
                   headerText(atEnd) + " is not valid (signature or header CRC32).", atEnd.block, 1);
    }
    // The header already read from the last block serves here without a second read. It is
    // returned even when invalid; examineGPT tests valid before using it.
    return atEnd;
  }
  // The finding covers the area the extents claim at the end of the disk, not the block the header
  // names, which appears only in the message.
  BlockRange claimed = claimedBackupArea(disk, primary.header);
  findings.add(FindingCode::GPTBackupHeaderMisplaced,
               tavo::String("The primary GPT header places the alternate header in block ") +
                   decimal(named).c_str() + ", not in the last block " + decimal(atEnd.block).c_str() +
                   " (the disk grew or shrank); the table's extents claim " + describe(claimed).c_str() +
                   " as the backup area.",
               claimed.first(), claimed.count());
  // A named block of 0 or 1 is passed as 0, which readHeader refuses, so the primary header is not
  // read again as its own alternate.
  HeaderRead namedRead = readHeader(disk, named > kPrimaryHeaderBlock ? named : 0, "alternate");
  // Puts back the number the header gave, since 0 may have been passed instead, so that the
  // message below names the right block.
  namedRead.block = named;
  if (!namedRead.valid) {
    // The finding marks the named block only if it is on the disk; otherwise start and length are
    // both 0 and the number stands in the message alone.
    findings.add(FindingCode::GPTBackupHeaderInvalid,
                 headerText(namedRead) + " is missing, beyond the disk or not valid (signature or header CRC32).",
                 disk.hasBlock(named) ? named : 0, disk.hasBlock(named) ? 1 : 0);
  }
  return namedRead;
}

// The entry count the loading reads as a signed number, and the entry size it refuses below 128 bytes.
bool hasReadableEntries(const HeaderRead& read, FindingList& findings) {
  const CGPTHeader& header = read.header;
  // As a signed number a count of 2147483648 (0x80000000) is negative, so it ends here along with
  // 0; the inner test tells the two apart for the message.
  if (static_cast<std::int32_t>(header.getEntryCount()) <= 0) {
    if (header.getEntryCount() != 0) {
      findings.add(FindingCode::GPTEntryCount, headerText(read) + " declares " +
                                                   decimal(header.getEntryCount()).c_str() +
                                                   " entries, negative as a signed count: the loading reads none.");
    } else {
      findings.add(FindingCode::GPTEntryCountZero,
                   headerText(read) + " declares no entries: the UEFI rules and Linux refuse such a header, the "
                                      "loading reads an empty table.");
    }
    return false;
  }
  // The signed comparison also refuses sizes with the top bit set. Past this point count and size
  // both lie between 1 and 2^31 - 1, so their product stays below 2^62 and fits in 64 bits.
  if (static_cast<std::int32_t>(header.getEntrySize()) < static_cast<std::int32_t>(gpt::kEntryBytes)) {
    findings.add(FindingCode::GPTEntrySize, headerText(read) + " declares entries of " +
                                                decimal(header.getEntrySize()).c_str() +
                                                " bytes, fewer than 128: the loading refuses the table.");
    return false;
  }
  // 128 x 2^n, which a size of at least 128 is exactly when it is a power of two.
  if ((header.getEntrySize() & (header.getEntrySize() - 1)) != 0) {
    // For example 192 & 191 is 128, not zero, so 192 is reported here, while 256 & 255 is 0 and
    // 256 goes to the next branch. Neither finding stops the examination, because the loading
    // reads such entries.
    findings.add(FindingCode::GPTEntrySizeNotPowerOfTwo,
                 headerText(read) + " declares entries of " + decimal(header.getEntrySize()).c_str() +
                     " bytes, not 128 times a power of two: the UEFI rules refuse such a header, the loading reads "
                     "it.");
  } else if (header.getEntrySize() != gpt::kEntryBytes) {
    findings.add(FindingCode::GPTEntrySizeNot128,
                 headerText(read) + " declares entries of " + decimal(header.getEntrySize()).c_str() +
                     " bytes, which are valid and which sfdisk and the loading read, but the Linux kernel and "
                     "gptfdisk (sgdisk) read only entries of 128 bytes and cannot read this table.");
  }
  if (gpt::entryArrayBytes(header) > limits::kMaxGptEntryArrayBytes) {
    findings.add(FindingCode::GPTEntryArrayTooLarge,
                 headerText(read) + " declares an entry array of " + decimal(gpt::entryArrayBytes(header)).c_str() +
                     " bytes: the loading refuses the table.");
    return false;
  }
  return true;
}

// Whether any block of array lies in the usable range, whose inclusive ends the header gives: a range from block 0
// to 2^64 - 1 has no count that fits, so the ends are compared as they are.
bool isInUsableRange(const BlockRange& array, const CGPTHeader& header) {
  // Two inclusive ranges meet when each starts no later than the other ends. An array in blocks 2
  // to 33 with a usable range from 34 on does not meet it, as 34 > 33. A usable range whose first
  // block lies after its last contains nothing, so the answer is then false.
  std::uint64_t firstUsable = header.getFirstUsableLBA();
  std::uint64_t lastUsable = header.getLastUsableLBA();
  return firstUsable <= lastUsable && array.first() <= lastUsable && firstUsable <= array.last();
}

// Whether the check can read the array: it lies on the disk and within the check's bound.
bool examineArrayPlace(const CheckedDisk& disk, const HeaderRead& read, FindingList& findings) {
  const CGPTHeader& header = read.header;
  std::uint64_t arrayBlocks = gpt::entryArrayBlocks(header, disk.blockSize);
  // The order of the tests below matters: once start is known to be on the disk, lengthBlocks -
  // start cannot wrap. On a disk of 100 blocks, an array of 32 blocks from block 90 fails because
  // 32 > 10. The test for zero blocks keeps start + arrayBlocks - 1 from naming the block before
  // start.
  std::uint64_t start = header.getEntryArrayStartLBA();
  // Both ends on the disk, so that no byte offset within the array can wrap.
  if (!disk.hasBlock(start) || arrayBlocks > disk.lengthBlocks - start ||
      (arrayBlocks != 0 && !disk.hasBlock(start + arrayBlocks - 1))) {
    findings.add(FindingCode::GPTEntryArrayBeyondDisk,
                 headerText(read) + " places its entry array of " + decimal(arrayBlocks).c_str() +
                     " blocks from block " + decimal(start).c_str() + ", beyond the disk.");
    return false;
  }
  BlockRange array(start, arrayBlocks);
  // An array inside the usable range is reported but still read; only its place off the disk or
  // its size keeps the check from reading it.
  if (isInUsableRange(array, header)) {
    findings.add(FindingCode::GPTEntryArrayInUsableRange,
                 headerText(read) + " places its entry array in " + describe(array).c_str() +
                     ", inside the usable range.",
                 array.first(), array.count());
  }
  // This bound is the check's own, apart from the one in hasReadableEntries at which the loading
  // refuses the table. It keeps the precondition of readEntryRanges.
  if (gpt::entryArrayBytes(header) > limits::kMaxCheckedEntryArrayBytes) {
    findings.add(FindingCode::GPTEntryArrayUnchecked,
                 headerText(read) + " declares an entry array larger than the check reads; its CRC32 and "
                                    "partitions are not examined.",
                 array.first(), array.count());
    return false;
  }
  return true;
}

// The header's own fields: where it says it lies, its size and the usable range it declares.
void examineHeaderFields(const CheckedDisk& disk, const HeaderRead& read, FindingList& findings) {
  const CGPTHeader& header = read.header;
  // read.block is where the header was actually found, so a copy that still carries another
  // block's number shows up here.
  if (header.getCurrentLBA() != read.block) {
    findings.add(FindingCode::GPTHeaderLocation,
                 headerText(read) + " names block " + decimal(header.getCurrentLBA()).c_str() + " as its own.",
                 read.block, 1);
  }
  // The size is taken from the header's raw bytes as a little-endian number. With blocks of 512
  // bytes, 92 and 512 pass, while 91 and 513 are reported.
  std::uint32_t headerSize = le::load32(header.getBuffer().getData() + gpt::kHeaderSizeOffset);
  if (headerSize < gpt::kHeaderBytes || headerSize > disk.blockSize) {
    findings.add(FindingCode::GPTHeaderSize,
                 headerText(read) + " declares a header size of " + decimal(headerSize).c_str() +
                     " bytes, outside 92 to the block's " + decimal(disk.blockSize).c_str() +
                     ": the UEFI rules and Linux refuse such a header, the loading reads it.",
                 read.block, 1);
  }
  // A range gets at most one of these two findings. The last usable block is inclusive, so on a
  // disk of 1000 blocks 999 is fine and 1000 is already beyond.
  if (header.getFirstUsableLBA() > header.getLastUsableLBA()) {
    findings.add(FindingCode::GPTUsableRangeInvalid,
                 headerText(read) + " declares a usable range from block " +
                     decimal(header.getFirstUsableLBA()).c_str() + " to block " +
                     decimal(header.getLastUsableLBA()).c_str() + ".");
  } else if (header.getLastUsableLBA() >= disk.lengthBlocks) {
    findings.add(FindingCode::GPTUsableRangeBeyondDisk,
                 headerText(read) + " declares a usable range up to block " +
                     decimal(header.getLastUsableLBA()).c_str() + ", beyond the disk's " +
                     decimal(disk.lengthBlocks).c_str() + " blocks.");
  }
}

// An empty result means the array was not read, which differs from an array that was read and has
// no used entries. Findings about the header's own fields are added in either case.
std::optional<EntryRanges> examineHeader(const CheckedDisk& disk, const HeaderRead& read, FindingList& findings) {
  examineHeaderFields(disk, read, findings);
  // The order is needed: examineArrayPlace computes the array's extent from the count and size
  // that hasReadableEntries has accepted, and readEntryRanges requires both to have passed.
  if (!hasReadableEntries(read, findings) || !examineArrayPlace(disk, read, findings)) {
    return std::nullopt;
  }
  // The block goes along because an array the loading already read is reused only if it was loaded
  // through the header in this same block; otherwise the array is walked on the disk.
  return readEntryRanges(disk, read.header, read.block);
}

// Expects two valid headers. Each difference gives its own finding, except that entry count and
// size share one, as do both ends of the usable range.
void compareHeaders(const HeaderRead& primary, const HeaderRead& alternate, FindingList& findings) {
  const CGPTHeader& first = primary.header;
  const CGPTHeader& second = alternate.header;
  if (!(first.getDiskID() == second.getDiskID())) {
    findings.add(FindingCode::GPTHeadersDisagreeDiskGUID,
                 tavo::String("The primary GPT header names disk ") + first.getDiskID().toString() +
                     ", the alternate one " + second.getDiskID().toString() + ".");
  }
  if (first.getEntryCount() != second.getEntryCount() || first.getEntrySize() != second.getEntrySize()) {
    findings.add(FindingCode::GPTHeadersDisagreeEntries,
                 tavo::String("The primary GPT header declares ") + decimal(first.getEntryCount()).c_str() +
                     " entries of " + decimal(first.getEntrySize()).c_str() + " bytes, the alternate one " +
                     decimal(second.getEntryCount()).c_str() + " of " + decimal(second.getEntrySize()).c_str() +
                     ".");
  }
  if (first.getFirstUsableLBA() != second.getFirstUsableLBA() ||
      first.getLastUsableLBA() != second.getLastUsableLBA()) {
    findings.add(FindingCode::GPTHeadersDisagreeUsableRange,
                 tavo::String("The primary GPT header declares blocks ") +
                     decimal(first.getFirstUsableLBA()).c_str() + " to " +
                     decimal(first.getLastUsableLBA()).c_str() + " usable, the alternate one " +
                     decimal(second.getFirstUsableLBA()).c_str() + " to " +
                     decimal(second.getLastUsableLBA()).c_str() + ".");
  }
}

// used says whether the loading takes its partitions from this array, and changes only the end of
// the message. A mismatch does not stop the partitions from being examined.
void examineArrayCRC(const CheckedDisk& disk, const HeaderRead& read, const EntryRanges& array, bool used,
                     FindingList& findings) {
  std::uint32_t stored = read.header.getEntryArrayCRC();
  if (array.crc == stored) {
    return;
  }
  bool primary = read.block == kPrimaryHeaderBlock;
  findings.add(primary ? FindingCode::GPTPrimaryArrayCRC : FindingCode::GPTBackupArrayCRC,
               tavo::String("The ") + read.name + " GPT entry array fails its header's CRC32 (stored " +
                   hex32(stored) + ", computed " + hex32(array.crc) + ")" +
                   (used ? "; the loading reads it as it is." : "."),
               read.header.getEntryArrayStartLBA(),
                 gpt::entryArrayBlocks(read.header, disk.blockSize));
}

// Two arrays that each match their header's CRC32 but not each other describe two different tables.
void compareArrays(const HeaderRead& primary, const EntryRanges& primaryArray, const HeaderRead& alternate,
                   const EntryRanges& alternateArray, FindingList& findings) {
  // Only checksums are compared, not entries. When either array fails its own header's CRC32,
  // nothing is added here, since examineArrayCRC has reported that already.
  if (primaryArray.crc == primary.header.getEntryArrayCRC() &&
      alternateArray.crc == alternate.header.getEntryArrayCRC() && primaryArray.crc != alternateArray.crc) {
    findings.add(FindingCode::GPTArraysDisagree,
                 "The primary and the alternate GPT entry arrays each match their header's CRC32 but differ from "
                 "each other.");
  }
}

}  // namespace

// Reads the headers in block 1 and in the last block, settles which alternate to compare with,
// examines each valid header and its array, then compares the pair. Only the partitions of the
// header the loading uses are examined and returned; the result is empty when no array could be
// read for it.
std::vector<NumberedRange> examineGPT(const CheckedDisk& disk, FindingList& findings) {
  // Such a disk has no block 1, and with a length of 0 the last block's number below would wrap.
  if (disk.lengthBlocks < 2) {
    return {};
  }
  HeaderRead primary = readHeader(disk, kPrimaryHeaderBlock, "primary");
  HeaderRead atEnd = readHeader(disk, disk.lengthBlocks - 1, "alternate");
  if (!primary.valid && !atEnd.valid) {
    findings.add(FindingCode::GPTHeadersInvalid,
                 tavo::String("Neither the primary GPT header in block 1 nor the alternate one in the last block ") +
                     decimal(atEnd.block).c_str() + " is valid: the GPT cannot be loaded.");
    return {};
  }
  if (!primary.valid) {
    findings.add(FindingCode::GPTPrimaryHeaderInvalid,
                 headerText(primary) + " is not valid (signature or header CRC32); the loading reads the "
                                       "alternate header in block " + decimal(atEnd.block).c_str() + ".",
                 primary.block, 1);
  }
  // With an invalid primary, atEnd is known to be valid, because the case of both being invalid
  // has returned above. With a valid primary, the alternate may lie in another block than the
  // last, or be invalid.
  HeaderRead alternate = primary.valid ? findAlternate(disk, primary, atEnd, findings) : atEnd;
  std::optional<EntryRanges> primaryArray;
  std::optional<EntryRanges> alternateArray;
  if (primary.valid) {
    primaryArray = examineHeader(disk, primary, findings);
  }
  if (alternate.valid) {
    alternateArray = examineHeader(disk, alternate, findings);
  }
  if (primary.valid && alternate.valid) {
    compareHeaders(primary, alternate, findings);
  }
  if (primaryArray) {
    examineArrayCRC(disk, primary, *primaryArray, true, findings);
  }
  if (alternateArray) {
    // The loading uses the alternate's array only when the primary header is invalid.
    examineArrayCRC(disk, alternate, *alternateArray, !primary.valid, findings);
  }
  if (primaryArray && alternateArray) {
    compareArrays(primary, *primaryArray, alternate, *alternateArray, findings);
  }
  // The choice rests on the header's validity alone. If a valid primary's array could not be read,
  // the result is empty even when the alternate's array was read.
  const HeaderRead& used = primary.valid ? primary : alternate;
  const std::optional<EntryRanges>& usedArray = primary.valid ? primaryArray : alternateArray;
  if (!usedArray) {
    return {};
  }
  examineGPTPartitions(disk, used.header, *usedArray, findings);
  return usedArray->used;
}

}  // namespace check
}  // namespace quarn
