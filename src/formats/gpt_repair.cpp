// The repairs of a GPT in place: the backup moved to the end of a disk that grew, and a damaged copy rebuilt from
// the other, whose header and entry array must be valid; each judged as the writer judges, written backup first,
// flushed and read back.
#include <quarn/gpt.h>
#include <quarn/layout_writers.h>

#include "formats/block_size_check.h"
#include "formats/gpt_entry_reading.h"
#include "formats/gpt_writing.h"
#include "formats/stream_alignment.h"

#include <disk_layout/mbr_layout.h>

#include <tavo/errors.h>

#include <limits>
#include <vector>

namespace quarn {
namespace {

namespace mbr = disk_layout::mbr;

[[noreturn]] void refuseRepair(const tavo::String& reason) {
  throw tavo::CError(reason + " The GPT cannot be repaired.");
}

tavo::String number(std::uint64_t value) {
  return tavo::String::fromUInt64(value);
}

// The block size, once every block of the disk has a byte offset in 64 bits.
std::uint64_t checkedDiskBlockSize(const CDiskGeometry& geometry) {
  auto blockSize = static_cast<std::uint64_t>(checkedBlockSize("GPT repair", geometry.getBlockSize()));
  if (geometry.getLength() < 2 || geometry.getLength() - 1 > std::numeric_limits<std::uint64_t>::max() / blockSize) {
    refuseRepair("A disk of " + number(geometry.getLength()) + " blocks holds no GPT.");
  }
  return blockSize;
}

CGPTHeader loadValidHeader(tavo::IIOStream& disk, std::uint64_t blockSize, std::uint64_t block, const char* name) {
  CGPTHeader header;
  disk.setPosition(block * blockSize);
  header.load(disk);
  tavo::String what = tavo::String("The ") + name + " GPT header in block " + number(block);
  if (!header.isOK()) {
    refuseRepair(what + " is not valid (signature or header CRC32).");
  }
  if (header.getCurrentLBA() != block) {
    refuseRepair(what + " names block " + number(header.getCurrentLBA()) + " as its own.");
  }
  return header;
}

// The shape the header declares, placed with the backup header in backupHeaderBlock and, where lastUsable is 0,
// the last usable block right before the backup array.
gpt::Placement placementOf(const CGPTHeader& header, const CDiskGeometry& geometry, std::uint64_t backupHeaderBlock,
                           std::uint64_t lastUsable) {
  // The placement reads a 0 as sgdisk's default, which a header's field never stands for.
  if (header.getEntryCount() == 0 || header.getEntrySize() == 0 || header.getFirstUsableLBA() == 0) {
    refuseRepair("The GPT header declares " + number(header.getEntryCount()) + " entries of " +
                 number(header.getEntrySize()) + " bytes from usable block " + number(header.getFirstUsableLBA()) +
                 ".");
  }
  GPTShape shape{header.getEntryCount(), header.getEntrySize(), header.getFirstUsableLBA(), lastUsable};
  return gpt::placeShape(shape, geometry, backupHeaderBlock);
}

// The array the header places, which must lie on the disk and match the header's CRC32.
tavo::TBuffer<unsigned char> readValidArray(tavo::IIOStream& disk, const CGPTHeader& header,
                                            const gpt::Placement& placement, const char* name) {
  std::uint64_t start = header.getEntryArrayStartLBA();
  if (start >= placement.diskBlocks || placement.arrayBlocks > placement.diskBlocks - start) {
    refuseRepair(tavo::String("The ") + name + " GPT entry array from block " + number(start) +
                 " runs past the disk.");
  }
  disk.setPosition(start * placement.blockSize);
  tavo::TBuffer<unsigned char> array =
      readAligned(disk, static_cast<std::size_t>(placement.arrayBlocks * placement.blockSize));
  if (gpt::entryArrayCRC(array, placement) != header.getEntryArrayCRC()) {
    refuseRepair(tavo::String("The ") + name + " GPT entry array fails its header's CRC32.");
  }
  return array;
}

// The used entries of the array, as the loading reads them.
std::vector<gpt::PlannedEntry> usedEntries(const tavo::TBuffer<unsigned char>& array,
                                           const gpt::Placement& placement) {
  std::vector<gpt::PlannedEntry> entries;
  for (std::uint64_t index = 0; index < placement.entryCount; ++index) {
    const unsigned char* entry = array.getData() + index * placement.entrySize;
    if (!gpt::isEntryUsed(entry)) {
      continue;
    }
    std::uint64_t first = gpt::entryFirstLBA(entry);
    std::uint64_t last = gpt::entryLastLBA(entry);
    if (last < first) {
      refuseRepair("GPT entry " + number(index + 1) + " ends before it starts in block " + number(first) + ".");
    }
    // first is at least 1, so the count fits.
    entries.push_back(gpt::PlannedEntry{index + 1, gpt::BlockRange(first, last - first + 1)});
  }
  return entries;
}

// A protective MBR and nothing beside it: a hybrid MBR's entries are the user's and stay as they are.
bool isProtectiveAlone(const unsigned char* block0) {
  if (!mbr::isProtectiveForLinux(block0)) {
    return false;
  }
  int typedEntries = 0;
  for (std::size_t slot = 0; slot < mbr::kEntryCount; ++slot) {
    typedEntries += mbr::entryAt(block0, slot)[mbr::kEntryType] != 0 ? 1 : 0;
  }
  return typedEntries == 1;
}

void rebuildBackup(tavo::IIOStream& disk, const CDiskGeometry& geometry, std::uint64_t blockSize) {
  CGPTHeader primary = loadValidHeader(disk, blockSize, gpt::kPrimaryHeaderBlock, "primary");
  gpt::Placement placement = placementOf(primary, geometry, primary.getOtherLBA(), primary.getLastUsableLBA());
  tavo::TBuffer<unsigned char> array = readValidArray(disk, primary, placement, "primary");
  gpt::judgeEntries(usedEntries(array, placement), placement);
  gpt::writeVerified(disk, blockSize, placement.backupArrayBlock(),
                     gpt::backupCopy(disk, placement, primary.getDiskID(), array), "backup GPT");
}

// The primary copy in block 1 with its array from block 2, and a protective MBR where block 0 leads to no GPT.
void rebuildPrimary(tavo::IIOStream& disk, const CDiskGeometry& geometry, std::uint64_t blockSize) {
  std::uint64_t lastBlock = geometry.getLength() - 1;
  CGPTHeader backup = loadValidHeader(disk, blockSize, lastBlock, "backup");
  gpt::Placement placement = placementOf(backup, geometry, lastBlock, backup.getLastUsableLBA());
  tavo::TBuffer<unsigned char> array = readValidArray(disk, backup, placement, "backup");
  gpt::judgeEntries(usedEntries(array, placement), placement);
  tavo::TBuffer<unsigned char> block0 = gpt::readBlockZero(disk, blockSize);
  gpt::writeVerified(disk, blockSize, gpt::kPrimaryHeaderBlock,
                     gpt::primaryCopy(disk, placement, backup.getDiskID(), array), "primary GPT");
  if (!mbr::isProtectiveForLinux(block0.getData())) {
    gpt::makeProtectiveMBR(block0.getData(), placement.diskBlocks);
    gpt::writeVerified(disk, blockSize, 0, block0, "MBR before the GPT");
  }
}

}  // namespace

void relocateGPTBackup(tavo::IIOStream& disk, const CDiskGeometry& geometry) {
  std::uint64_t blockSize = checkedDiskBlockSize(geometry);
  CGPTHeader primary = loadValidHeader(disk, blockSize, gpt::kPrimaryHeaderBlock, "primary");
  gpt::Placement placement = placementOf(primary, geometry, geometry.getLength() - 1, 0);
  tavo::TBuffer<unsigned char> array = readValidArray(disk, primary, placement, "primary");
  gpt::judgeEntries(usedEntries(array, placement), placement);
  tavo::TBuffer<unsigned char> block0 = gpt::readBlockZero(disk, blockSize);
  gpt::writeVerified(disk, blockSize, placement.backupArrayBlock(),
                     gpt::backupCopy(disk, placement, primary.getDiskID(), array), "backup GPT");
  gpt::writeVerified(disk, blockSize, gpt::kPrimaryHeaderBlock,
                     gpt::primaryCopy(disk, placement, primary.getDiskID(), array), "primary GPT");
  // The protective entry grows with the disk.
  if (isProtectiveAlone(block0.getData())) {
    gpt::makeProtectiveMBR(block0.getData(), placement.diskBlocks);
    gpt::writeVerified(disk, blockSize, 0, block0, "MBR before the GPT");
  }
}

void rebuildGPTFrom(GPTCopy source, tavo::IIOStream& disk, const CDiskGeometry& geometry) {
  std::uint64_t blockSize = checkedDiskBlockSize(geometry);
  if (source == GPTCopy::Primary) {
    rebuildBackup(disk, geometry, blockSize);
  } else {
    rebuildPrimary(disk, geometry, blockSize);
  }
}

}  // namespace quarn
