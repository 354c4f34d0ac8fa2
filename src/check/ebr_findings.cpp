// The extended boot record chains: each walked from its container's first block, bounded by a cap and a visited
// set, with the records and logical partitions that leave the container or the disk.
#include "check/examinations.h"

#include <quarn/mbr.h>

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <cstring>
#include <optional>
#include <set>

namespace quarn {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

namespace check {
namespace {

// Logical partitions are numbered from 5 on, after the four primary slots, as Linux and sfdisk number them.
constexpr std::uint64_t kFirstLogicalNumber = 5;

class ChainWalk {
 public:
  ChainWalk(const CheckedDisk& checkedDisk, const BlockSpan& containerSpan, std::uint64_t& nextNumber,
            FindingList& findingList)
      : disk(checkedDisk), container(containerSpan), nextLogicalNumber(nextNumber), findings(findingList) {}

  void run() {
    std::optional<std::uint64_t> record = container.first;
    while (record && isRecordFollowable(*record)) {
      CMBRExtendedPartitionHeader header;
      if (!readRecord(*record, header)) {
        break;
      }
      examineLogical(*record, header);
      record = nextRecord(*record, header);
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

  // The chain goes on through a second entry of an extended type with a size, whatever its offset, as Linux
  // follows it: an offset of 0 leads back to the first record, a loop. A link without a size ends the chain for
  // Linux, while sfdisk and sgdisk follow it.
  std::optional<std::uint64_t> nextRecord(std::uint64_t record, const CMBRExtendedPartitionHeader& header) {
    const unsigned char* link = header.getRaw().partitionEntries[1];
    std::uint32_t offset = header.getNextPartitionHeaderOffsetBlocks();
    if (!mbr::isExtendedType(link[mbr::kEntryType])) {
      return std::nullopt;
    }
    if (le::load32(link + mbr::kEntrySectorCount) == 0) {
      if (offset != 0) {
        findings.add(FindingCode::EBRLinkSizeZero,
                     recordText(record) + " links on to block " + decimal(container.first + offset).c_str() +
                         " through an entry of 0 blocks: Linux ends the chain here, sfdisk and sgdisk follow it; "
                         "the rest is not examined.",
                     record, 1);
      }
      return std::nullopt;
    }
    return container.first + offset;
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
      findings.add(FindingCode::EBRChainLoop, recordText(record) + " is linked to a second time: the chain loops.",
                   record, 1);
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

  // A logical partition counts from its own record. As Linux numbers them, a first entry with a size takes the
  // next number whatever its type, and one without a size takes none.
  void examineLogical(std::uint64_t record, const CMBRExtendedPartitionHeader& header) {
    if (header.getPartitionSizeBlocks() == 0) {
      if (header.getPartitionType() != 0) {
        findings.add(FindingCode::EBRLogicalSizeZero,
                     recordText(record) + " holds a logical partition of type " +
                         tavo::String::format("0x%02x", header.getPartitionType()) +
                         " and 0 blocks: it takes no number, and the next logical partition is number " +
                         decimal(nextLogicalNumber).c_str() + ".",
                     record, 1);
      }
      return;
    }
    BlockSpan logical = spanOf(record + header.getPartitionOffsetBlocks(), header.getPartitionSizeBlocks(),
                               nextLogicalNumber++);
    logicals.push_back(logical);
    if (header.getPartitionType() == 0) {
      findings.add(FindingCode::EBRLogicalTypeZero,
                   "The " + logicalText(logical) + " has type 0 but a size: Linux and sfdisk list it, sgdisk "
                                                   "takes it for empty.",
                   logical.first, logical.getLength());
    }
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
  std::uint64_t& nextLogicalNumber;
  FindingList& findings;
  std::set<std::uint64_t> visited;
  std::vector<BlockSpan> logicals;
};

}  // namespace

// All three extended types are walked, as Linux and the partitioning tools walk them, although the model counts
// 0x85 as no container.
void examineExtendedChains(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings) {
  std::uint64_t nextLogicalNumber = kFirstLogicalNumber;
  for (const BlockSpan& container : mbrEntrySpans(mbr, mbr::isExtendedType)) {
    ChainWalk(disk, container, nextLogicalNumber, findings).run();
  }
}

}  // namespace check
}  // namespace quarn
