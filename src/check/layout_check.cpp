// CLayoutCheck: examines block 0 as the raw reader reads it, then the structures that road leads to.
#include <quarn/layout_check.h>
#include <quarn/stream_geometry.h>

#include "check/examinations.h"
#include "check/finding_list.h"
#include "formats/block_size_check.h"
#include "formats/block_zero_road.h"

#include <tavo/disk_stream.h>

namespace quarn {
namespace {

// The MBR that holds the table itself: its slots, its entries and its extended boot record chains, and a GPT it
// may hide.
void examineMBR(const check::CheckedDisk& disk, const check::ParsedMBR& parsed, check::FindingList& findings) {
  check::examineMBRSlots(parsed, findings);
  check::examineMBREntries(disk, parsed, findings);
  check::examineExtendedChains(disk, parsed, findings);
  check::examineHiddenGPT(disk, true, parsed.sector, findings);
}

// A protective MBR leads to the GPT, and any other entry beside it makes it hybrid.
void examineGPTRoad(const check::CheckedDisk& disk, const check::ParsedMBR& parsed, bool hybrid,
                    check::FindingList& findings) {
  check::examineMBREntries(disk, parsed, findings);
  check::examineProtectiveEntry(disk, parsed, findings);
  std::vector<check::NumberedRange> gptPartitions = check::examineGPT(disk, findings);
  if (hybrid) {
    check::examineHybridEntries(parsed, gptPartitions, findings);
  }
}

// The road block 0 leads the raw reader on, and the structures along it.
void examineTables(const check::CheckedDisk& disk, check::FindingList& findings) {
  tavo::TBuffer<unsigned char> block0 = disk.readBlock(0);
  BlockZeroRoad road =
      findBlockZeroRoad(block0.getData(), static_cast<int>(disk.blockSize), ProtectiveMBRTable::Parsed);
  switch (road.kind) {
    case BlockZeroRoad::Kind::NoTable:
      check::examineHiddenGPT(disk, false, block0.getData(), findings);
      return;
    case BlockZeroRoad::Kind::WholeDiskVolume:
      return;
    case BlockZeroRoad::Kind::MBR:
      examineMBR(disk, check::ParsedMBR{*road.mbrTable, block0.getData()}, findings);
      return;
    case BlockZeroRoad::Kind::GPT:
    case BlockZeroRoad::Kind::HybridMBR:
      examineGPTRoad(disk, check::ParsedMBR{*road.mbrTable, block0.getData()},
                     road.kind == BlockZeroRoad::Kind::HybridMBR, findings);
      return;
  }
}

tavo::P<LayoutFindings> examine(tavo::IInStream& stream, const CDiskGeometry& geometry,
                                const CGPTPartitionTable* loadedGPT) {
  int blockSize = checkedBlockSize("CLayoutCheck::examineStream", geometry.getBlockSize());
  check::CheckedDisk disk{stream, static_cast<std::uint64_t>(blockSize), geometry.getLength(), loadedGPT};
  check::FindingList findings;
  if (disk.hasBlock(0)) {
    examineTables(disk, findings);
  }
  return findings.finish();
}

}  // namespace

CLayoutCheck::CLayoutCheck() = default;
CLayoutCheck::CLayoutCheck(const CLayoutCheck& other) = default;
CLayoutCheck::CLayoutCheck(CLayoutCheck&& other) noexcept = default;
CLayoutCheck& CLayoutCheck::operator=(const CLayoutCheck& other) = default;
CLayoutCheck& CLayoutCheck::operator=(CLayoutCheck&& other) noexcept = default;
CLayoutCheck::~CLayoutCheck() = default;

tavo::P<LayoutFindings> CLayoutCheck::examineStream(tavo::IInStream& stream, const CDiskGeometry& geometry) {
  return examine(stream, geometry, nullptr);
}

tavo::P<LayoutFindings> CLayoutCheck::examineStream(tavo::IInStream& stream, const CDiskGeometry& geometry,
                                                    const CGPTPartitionTable& loadedGPT) {
  return examine(stream, geometry, &loadedGPT);
}

tavo::P<LayoutFindings> CLayoutCheck::examineDisk(const tavo::String& path) {
  tavo::P<tavo::CDiskStream> stream(new tavo::CDiskStream(path, tavo::IIOStream::ACCESS_READ, false));
  // The geometry the stream was told when it opened the disk, so the disk is opened and asked once.
  tavo::P<CDiskGeometry> geometry = geometryOfStream(*stream);
  return examineStream(*stream, *geometry);
}

}  // namespace quarn
