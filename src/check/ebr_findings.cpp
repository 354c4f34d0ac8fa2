// The extended boot record chains: each walked from its container's first block, bounded by a cap and a visited
// set, with the records and logical partitions that leave the container or the disk.
#include "check/examinations.h"

#include <quarn/mbr.h>
#include <quarn/partitions.h>

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <cstring>
#include <set>

namespace quarn {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

namespace check {
namespace {

// Logical partitions are numbered from 5 on, after the four primary slots, as the partitioning tools number them.
constexpr std::uint64_t kFirstLogicalNumber = 5;

class ChainWalk {
 public:
  ChainWalk(const CheckedDisk& checkedDisk, const BlockSpan& containerSpan, FindingList& findingList)
      : disk(checkedDisk), container(containerSpan), findings(findingList) {}

  void run() {
    std::uint64_t record = container.first;
    while (isRecordFollowable(record)) {
      CMBRExtendedPartitionHeader header;
      if (!readRecord(record, header)) {
        break;
      }
      examineLogical(record, header);
      if (!linksOn(header)) {
        break;
      }
      record = container.first + header.getNextPartitionHeaderOffsetBlocks();
    }
    for (const auto& overlap : findOverlaps(logicals)) {
      findings.add(FindingCode::EBRLogicalsOverlap,
                     "The " + logicalText(overlap.second) + " overlaps the " + logicalText(overlap.first) + ".",
                     overlap.second.first, overlap.second.getLength());
    }
  }

 private:
  tavo::String recordText(std::uint64_t record) const {
    return tavo::String("The extended boot record in block ") + decimal(record).c_str();
  }
  tavo::String logicalText(const BlockSpan& span) const {
    return tavo::String("logical partition ") + decimal(span.number).c_str() + " (" + span.describe().c_str() + ")";
  }

  // The chain goes on through a second entry of a container type, as the host's walk and the partitioning tools
  // follow it; the model's MBR partition says which types those are.
  bool linksOn(const CMBRExtendedPartitionHeader& header) const {
    const unsigned char* link = header.getRaw().partitionEntries[1];
    const tavo::String none;
    CMBRPartition linkPartition(0, 0, disk.blockSize, link[mbr::kEntryType], false, none, none, none, none, none);
    return linkPartition.isContainerPartition() && header.getNextPartitionHeaderOffsetBlocks() != 0;
  }

  bool isRecordFollowable(std::uint64_t record) {
    if (visited.size() >= mbr::kMaxExtendedBootRecords) {
      findings.add(FindingCode::EBRChainTooLong,
                       tavo::String("The extended boot record chain goes on past ") +
                           decimal(mbr::kMaxExtendedBootRecords).c_str() + " records; the rest is not examined.",
                       record, 1);
      return false;
    }
    if (record > container.last) {
      findings.add(FindingCode::EBROutsideContainer,
                     recordText(record) + " lies outside its extended partition (" + container.describe().c_str() +
                         ").",
                     record, 1);
      return false;
    }
    if (!disk.hasBlock(record)) {
      findings.add(FindingCode::EBRBeyondDisk, recordText(record) + " lies beyond the disk.", record, 1);
      return false;
    }
    if (!visited.insert(record).second) {
      findings.add(FindingCode::EBRChainLoop, recordText(record) + " is linked to a second time: the chain loops.", record,
                     1);
      return false;
    }
    return true;
  }

  bool readRecord(std::uint64_t record, CMBRExtendedPartitionHeader& header) {
    tavo::TBuffer<unsigned char> sector = disk.readBlock(record);
    if (le::load16(sector.getData() + mbr::kBootSignatureOffset) != mbr::kBootSignature) {
      findings.add(FindingCode::EBRSignature, recordText(record) + " lacks the boot signature 55 AA.", record, 1);
      return false;
    }
    std::memcpy(&header.getRaw(), sector.getData(), sizeof(CMBRExtendedPartitionHeader::Raw));
    return true;
  }

  // A logical partition counts from its own record; an empty first entry holds none.
  void examineLogical(std::uint64_t record, const CMBRExtendedPartitionHeader& header) {
    if (header.getPartitionType() == 0 || header.getPartitionSizeBlocks() == 0) {
      return;
    }
    BlockSpan logical = spanOf(record + header.getPartitionOffsetBlocks(), header.getPartitionSizeBlocks(),
                               logicals.size() + kFirstLogicalNumber);
    logicals.push_back(logical);
    if (logical.first <= record || logical.last > container.last) {
      findings.add(FindingCode::EBRLogicalOutsideContainer,
                     "The " + logicalText(logical) + " does not lie between its record in block " +
                         decimal(record).c_str() + " and the end of its extended partition (" +
                         container.describe().c_str() + ").",
                     logical.first, logical.getLength());
    }
    if (logical.last >= disk.lengthBlocks) {
      findings.add(FindingCode::EBRLogicalBeyondDisk, "The " + logicalText(logical) + " ends beyond the disk.",
                     logical.first, logical.getLength());
    }
  }

  const CheckedDisk& disk;
  const BlockSpan container;
  FindingList& findings;
  std::set<std::uint64_t> visited;
  std::vector<BlockSpan> logicals;
};

}  // namespace

void examineExtendedChains(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings) {
  tavo::TArray<tavo::P<CDiskExtent>>& extents = mbr.table.getDiskExtentArray();
  for (std::size_t i = 0; i < extents.getCount(); ++i) {
    tavo::P<CMBRPartition> partition = extents[i].cast<CMBRPartition>();
    if (partition && partition->isContainerPartition()) {
      ChainWalk(disk, spanOf(partition->getStart(), partition->getLength(), i + 1), findings).run();
    }
  }
}

}  // namespace check
}  // namespace quarn
