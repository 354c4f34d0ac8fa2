// The extended boot record chains as Linux walks them, with the records and logical partitions that leave their
// extended partition or the disk, loops, and chains that end where the partitioning tools go on.
#include "check/examinations.h"

#include <quarn/mbr.h>

#include <disk_layout/ebr_chain.h>
#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <cstring>
#include <set>

namespace quarn {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

namespace check {
namespace {

// The findings of the chains as the one walk of them goes. The walk follows every link Linux follows, so that the
// logical partitions carry Linux's numbers; where a chain goes wrong, the rest of it is not examined.
class ChainFindings {
 public:
  ChainFindings(const CheckedDisk& checkedDisk, FindingList& findingList) : disk(checkedDisk), findings(findingList) {}

  bool read(std::uint64_t record, unsigned char* bytes) {
    if (!disk.hasBlock(record)) {
      return false;
    }
    tavo::TBuffer<unsigned char> sector = disk.readBlock(record);
    std::memcpy(bytes, sector.getData(), mbr::kSectorBytes);
    return true;
  }

  void beginChain(std::uint64_t extendedStart, std::uint64_t extendedSize) {
    reportOverlaps();
    container = BlockRange(extendedStart, extendedSize);
    visited.clear();
    examining = true;
  }

  void reachRecord(std::uint64_t record) {
    if (examining && !isRecordFollowable(record)) {
      examining = false;
    }
  }

  void visitRecord(const mbr::ChainRecord& record) {
    if (!examining) {
      return;
    }
    examineSizeZeroLogical(record);
    for (const mbr::ChainSlot& slot : record.slots) {
      if (slot.role == mbr::ChainSlotRole::Logical) {
        examineLogical(record, slot);
      }
    }
  }

  void endChain(mbr::ChainEnd end, std::uint64_t record) {
    if (!examining) {
      return;
    }
    if (end == mbr::ChainEnd::NoSignature) {
      findings.add(FindingCode::EBRSignature, recordText(record) + " lacks the boot signature 55 AA.", record, 1);
    } else if (end == mbr::ChainEnd::NoLink) {
      examineLinkSizeZero(record);
    } else if (end == mbr::ChainEnd::NumbersTaken) {
      findings.add(FindingCode::EBRChainTooLong,
                   recordText(record) + " is linked on to after partition number " +
                       decimal(mbr::kPartitionNumberLimit - 1).c_str() +
                       ", the last Linux gives: the rest of the chain is not listed or examined.",
                   record, 1);
    } else if (end == mbr::ChainEnd::RecordsWithoutPartition) {
      findings.add(FindingCode::EBRChainTooLong,
                   recordText(record) + " is linked on to after " +
                       decimal(mbr::kMaxRecordsWithoutPartition).c_str() +
                       " records in a row without a partition, where Linux gives up: the rest of the chain is not "
                       "listed or examined.",
                   record, 1);
    }
    examining = false;
  }

  // The overlaps of the last chain walked.
  void reportOverlaps() {
    for (const auto& overlap : findOverlaps(logicals)) {
      findings.add(FindingCode::EBRLogicalsOverlap,
                   "The " + logicalText(overlap.second) + " overlaps the " + logicalText(overlap.first) + ".",
                   overlap.second.blocks.first(), overlap.second.blocks.count());
    }
    logicals.clear();
  }

 private:
  tavo::String recordText(std::uint64_t record) const {
    return tavo::String("The extended boot record in block ") + decimal(record).c_str();
  }
  tavo::String logicalText(const NumberedRange& span) const {
    return tavo::String("logical partition ") + decimal(span.number).c_str() + " (" + describe(span.blocks).c_str() +
           ")";
  }

  bool isRecordFollowable(std::uint64_t record) {
    if (!container.contains(BlockRange(record, 1))) {
      findings.add(FindingCode::EBROutsideContainer,
                   recordText(record) + " lies outside its extended partition (" + describe(container).c_str() +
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

  // A record that ends its chain although its second entry, of an extended type, gives an offset: the entry has
  // no size, where Linux wants one and sfdisk and sgdisk follow it anyway.
  void examineLinkSizeZero(std::uint64_t record) {
    tavo::TBuffer<unsigned char> sector = disk.readBlock(record);
    const unsigned char* link = mbr::entryAt(sector.getData(), 1);
    std::uint32_t offset = le::load32(link + mbr::kEntryFirstLBA);
    if (mbr::isExtendedType(link[mbr::kEntryType]) && le::load32(link + mbr::kEntrySectorCount) == 0 &&
        offset != 0) {
      findings.add(FindingCode::EBRLinkSizeZero,
                   recordText(record) + " links on to block " + decimal(container.first() + offset).c_str() +
                       " through an entry of 0 blocks: Linux ends the chain here, sfdisk and sgdisk follow it; "
                       "the rest is not examined.",
                   record, 1);
    }
  }

  // A first entry with a type but no size takes no number, as Linux numbers logical partitions.
  void examineSizeZeroLogical(const mbr::ChainRecord& record) {
    const unsigned char* first = mbr::entryAt(record.bytes, 0);
    if (first[mbr::kEntryType] != 0 && !mbr::isExtendedType(first[mbr::kEntryType]) &&
        le::load32(first + mbr::kEntrySectorCount) == 0) {
      findings.add(FindingCode::EBRLogicalSizeZero,
                   recordText(record.sector) + " holds a logical partition of type " +
                       tavo::String::format("0x%02x", first[mbr::kEntryType]) +
                       " and 0 blocks: it takes no number, and the next logical partition is number " +
                       decimal(record.firstNumber).c_str() + ".",
                   record.sector, 1);
    }
  }

  void examineLogical(const mbr::ChainRecord& record, const mbr::ChainSlot& slot) {
    NumberedRange logical{BlockRange(slot.firstSector, slot.sectorCount), slot.number};
    logicals.push_back(logical);
    std::size_t index = static_cast<std::size_t>(&slot - record.slots.data());
    if (mbr::entryAt(record.bytes, index)[mbr::kEntryType] == 0) {
      findings.add(FindingCode::EBRLogicalTypeZero,
                   "The " + logicalText(logical) + " has type 0 but a size: Linux and sfdisk list it, sgdisk "
                                                   "takes it for empty.",
                   logical.blocks.first(), logical.blocks.count());
    }
    if (logical.blocks.first() <= record.sector || logical.blocks.last() > container.last()) {
      findings.add(FindingCode::EBRLogicalOutsideContainer,
                   "The " + logicalText(logical) + " does not lie between its record in block " +
                       decimal(record.sector).c_str() + " and the end of its extended partition (" +
                       describe(container).c_str() + ").",
                   logical.blocks.first(), logical.blocks.count());
    }
    if (logical.blocks.last() >= disk.lengthBlocks) {
      findings.add(FindingCode::EBRLogicalBeyondDisk, "The " + logicalText(logical) + " ends beyond the disk.",
                   logical.blocks.first(), logical.blocks.count());
    }
  }

  const CheckedDisk& disk;
  FindingList& findings;
  BlockRange container{0, 0};
  bool examining = false;
  std::set<std::uint64_t> visited;
  std::vector<NumberedRange> logicals;
};

}  // namespace

// Every MBR slot of an extended type with a size, as Linux walks them: the three extended types, although the
// model counts 0x85 as no container, and whether or not the library's parser accepts the slot.
void examineExtendedChains(const CheckedDisk& disk, const ParsedMBR& mbr, FindingList& findings) {
  ChainFindings chainFindings(disk, findings);
  mbr::walkExtendedChains(mbr.sector, chainFindings, chainFindings);
  chainFindings.reportOverlaps();
}

}  // namespace check
}  // namespace quarn
