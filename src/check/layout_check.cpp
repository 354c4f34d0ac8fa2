// CLayoutCheck: examines block 0 as the raw reader reads it, then the structures that road leads to.
#include <quarn/layout_check.h>
#include <quarn/mbr.h>
#include <quarn/stream_geometry.h>

#include "check/examinations.h"
#include "check/finding_list.h"
#include "formats/block_size_check.h"
#include "readers/volume_boot_sector.h"

#include <tavo/disk_stream.h>

namespace quarn {
namespace {

// An MBR without a protective entry holds the table itself; with one, it leads to the GPT, and any other entry
// beside it makes it hybrid.
void examineTables(const check::CheckedDisk& disk, check::FindingList& findings) {
  tavo::TBuffer<unsigned char> block0 = disk.readBlock(0);
  int acceptedEntryCount = 0;
  bool protectiveEntryFound = false;
  tavo::P<CMBRPartitionTable> mbr =
      parseMBRSector(block0.getData(), static_cast<int>(disk.blockSize), acceptedEntryCount, protectiveEntryFound);
  if (mbr && isWholeDiskVolume(block0.getData(), acceptedEntryCount, protectiveEntryFound)) {
    return;
  }
  if (!protectiveEntryFound) {
    if (mbr) {
      check::ParsedMBR parsed{*mbr, block0.getData()};
      check::examineMBRSlots(parsed, findings);
      check::examineMBREntries(disk, parsed, findings);
      check::examineExtendedChains(disk, parsed, findings);
    }
    check::examineHiddenGPT(disk, static_cast<bool>(mbr), block0.getData(), findings);
    return;
  }
  check::ParsedMBR parsed{*mbr, block0.getData()};
  check::examineMBREntries(disk, parsed, findings);
  check::examineProtectiveEntry(disk, parsed, findings);
  std::vector<check::BlockSpan> gptPartitions = check::examineGPT(disk, findings);
  if (acceptedEntryCount > 1) {
    check::examineHybridEntries(parsed, gptPartitions, findings);
  }
}

}  // namespace

CLayoutCheck::CLayoutCheck() = default;
CLayoutCheck::CLayoutCheck(const CLayoutCheck& other) = default;
CLayoutCheck::CLayoutCheck(CLayoutCheck&& other) noexcept = default;
CLayoutCheck& CLayoutCheck::operator=(const CLayoutCheck& other) = default;
CLayoutCheck& CLayoutCheck::operator=(CLayoutCheck&& other) noexcept = default;
CLayoutCheck::~CLayoutCheck() = default;

tavo::P<LayoutFindings> CLayoutCheck::examineStream(tavo::IInStream& stream, const CDiskGeometry& geometry) {
  int blockSize = checkedBlockSize("CLayoutCheck::examineStream", geometry.getBlockSize());
  check::CheckedDisk disk{stream, static_cast<std::uint64_t>(blockSize), geometry.getLength()};
  check::FindingList findings;
  if (disk.hasBlock(0)) {
    examineTables(disk, findings);
  }
  return findings.finish();
}

tavo::P<LayoutFindings> CLayoutCheck::examineDisk(const tavo::String& path) {
  tavo::P<tavo::CDiskStream> stream(new tavo::CDiskStream(path, tavo::IIOStream::ACCESS_READ, false));
  // The geometry the stream was told when it opened the disk, so the disk is opened and asked once.
  tavo::P<CDiskGeometry> geometry = geometryOfStream(*stream);
  return examineStream(*stream, *geometry);
}

}  // namespace quarn
