// planMBRLayout: the rules an MBR layout with logical partitions must keep before it is written, the layout
// check's rules for an MBR and its extended boot record chain, judged on the model alone.
#include "formats/mbr_layout_plan.h"

#include "check/numbered_range.h"
#include "formats/block_size_check.h"

#include <disk_layout/block_range.h>
#include <disk_layout/ebr_chain.h>

#include <tavo/errors.h>
#include <tavo/string.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace quarn {

namespace mbr = disk_layout::mbr;
using check::NumberedRange;
using disk_layout::BlockRange;

namespace {

constexpr std::uint64_t kMaxEntryField = 0xFFFFFFFFull;

std::string decimal(std::uint64_t value) {
  return tavo::String::fromUInt64(value).toUTF8();
}

BlockRange blocksOf(const CMBRPartition& partition) {
  return BlockRange(partition.getStart(), partition.getLength());
}

std::string describePartition(const CMBRPartition& partition) {
  return "partition " + decimal(partition.getEntryNumber()) + " (" + check::describe(blocksOf(partition)) + ")";
}

// Raises the first letter because the faults mostly open with describePartition's lower-case text.
// A fault must not be empty and must leave out its full stop, which is added here. The cast to
// unsigned char is needed because toupper is undefined for negative values.
[[noreturn]] void refuse(const std::string& fault) {
  std::string sentence = fault;
  sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  throw tavo::CError(tavo::String(sentence + ". The MBR layout is not written."));
}

bool isLogicalNumber(unsigned int number) {
  return number >= mbr::kFirstLogicalNumber;
}

// What every partition must keep on its own: a number, the disk's block size, a place on the disk after block 0
// and a start and size that fit the 32-bit fields.
void judgeAlone(const CMBRPartition& partition, const CDiskGeometry& geometry) {
  std::uint64_t start = partition.getStart();
  std::uint64_t length = partition.getLength();
  // Tested first and described by its blocks, as the messages further down name a partition by its
  // number.
  if (partition.getEntryNumber() == 0) {
    refuse("the partition at block " + decimal(start) + " of " + decimal(length) + " blocks has no entry number");
  }
  if (partition.getBlockSize() != geometry.getBlockSize()) {
    refuse(describePartition(partition) + " is counted in blocks of " + decimal(partition.getBlockSize()) +
           " bytes, the disk's are of " + decimal(geometry.getBlockSize()));
  }
  // Must come before the sum of start and length below: with both within 32 bits, the 64-bit sum
  // cannot wrap.
  if (start > kMaxEntryField || length > kMaxEntryField) {
    refuse(describePartition(partition) + " does not fit the 32-bit fields of an MBR entry");
  }
  if (start == 0) {
    refuse(describePartition(partition) + " lies over block 0, the MBR's");
  }
  // The sum is the block after the partition, so a partition that ends with the disk's last block
  // passes.
  if (start + length > geometry.getLength()) {
    refuse(describePartition(partition) + " ends beyond the disk of " + decimal(geometry.getLength()) + " blocks");
  }
  if (isLogicalNumber(partition.getEntryNumber()) && mbr::isExtendedType(partition.getMBRType())) {
    refuse(describePartition(partition) + " is of an extended type, which a logical partition cannot be");
  }
}

// Extents that are not MBR partitions and partitions of length zero are left out without an error.
// The result is sorted by entry number and free of duplicates, which placePrimaries needs to fill
// a slot once and placeLogicals to recognise a gap.
std::vector<tavo::P<CMBRPartition>> partitionsToWrite(const CMBRPartitionTable& table,
                                                      const CDiskGeometry& geometry) {
  std::vector<tavo::P<CMBRPartition>> partitions;
  tavo::TArray<tavo::P<CDiskExtent>>& extents = table.getDiskExtentArray();
  for (std::size_t i = 0; i < extents.getCount(); ++i) {
    tavo::P<CMBRPartition> partition = extents[i].cast<CMBRPartition>();
    if (partition && partition->getLength() != 0) {
      judgeAlone(*partition, geometry);
      partitions.push_back(partition);
    }
  }
  std::stable_sort(partitions.begin(), partitions.end(),
                   [](const tavo::P<CMBRPartition>& left, const tavo::P<CMBRPartition>& right) {
                     return left->getEntryNumber() < right->getEntryNumber();
                   });
  for (std::size_t i = 1; i < partitions.size(); ++i) {
    if (partitions[i]->getEntryNumber() == partitions[i - 1]->getEntryNumber()) {
      refuse(describePartition(*partitions[i]) + " has the number of " + describePartition(*partitions[i - 1]));
    }
  }
  return partitions;
}

// Called for the primaries and the logicals apart, because the logical partitions lie inside the
// extended one and would count as overlapping it in a common list.
void refuseOverlaps(const std::vector<tavo::P<CMBRPartition>>& partitions) {
  std::vector<NumberedRange> ranges;
  for (const tavo::P<CMBRPartition>& partition : partitions) {
    ranges.push_back(NumberedRange{blocksOf(*partition), partition->getEntryNumber()});
  }
  std::vector<std::pair<NumberedRange, NumberedRange>> overlaps = check::findOverlaps(ranges);
  if (!overlaps.empty()) {
    const NumberedRange& earlier = overlaps.front().first;
    const NumberedRange& later = overlaps.front().second;
    refuse("partition " + decimal(later.number) + " (" + check::describe(later.blocks) + ") overlaps partition " +
           decimal(earlier.number) + " (" + check::describe(earlier.blocks) + ")");
  }
}

// The slot index is within range because judgeAlone has refused number 0 and planMBRLayout passes
// the numbers from the first logical one on to placeLogicals.
void placePrimaries(const std::vector<tavo::P<CMBRPartition>>& primaries, MBRLayoutPlan& plan) {
  for (const tavo::P<CMBRPartition>& partition : primaries) {
    // Block 0 with such an entry is a GPT disk's to the system, which then reads none of the MBR's partitions.
    if (partition->getMBRType() == mbr::kProtectiveType) {
      refuse(describePartition(*partition) + " is of the GPT protective type 0xEE, which makes the disk a GPT disk");
    }
    if (mbr::isExtendedType(partition->getMBRType())) {
      if (plan.extended) {
        refuse(describePartition(*partition) + " is a second extended partition beside " +
               describePartition(*plan.extended));
      }
      // The extended partition is kept here for placeLogicals and also takes its slot below like
      // another primary.
      plan.extended = partition;
    }
    plan.slots[partition->getEntryNumber() - 1] = partition;
  }
  refuseOverlaps(primaries);
}

// The chain holds one record per logical partition: the first in the extended partition's first block, each
// further one in the block right after the previous logical partition. The kernel numbers the logical partitions
// in chain order, so their numbers run on from 5 without a gap, below the kernel's limit.
void placeLogicals(const std::vector<tavo::P<CMBRPartition>>& logicals, MBRLayoutPlan& plan) {
  // An extended partition without logical ones is accepted and leaves the plan's chain empty.
  if (logicals.empty()) {
    return;
  }
  if (!plan.extended) {
    refuse(describePartition(*logicals.front()) + " is a logical partition, but no extended partition holds it");
  }
  BlockRange extendedBlocks = blocksOf(*plan.extended);
  // Containment is settled for the whole list before the chain is walked, since the walk relies on
  // no logical partition starting before the extended one.
  for (const tavo::P<CMBRPartition>& logical : logicals) {
    if (!extendedBlocks.contains(blocksOf(*logical))) {
      refuse(describePartition(*logical) + " lies outside the extended " + describePartition(*plan.extended));
    }
  }
  refuseOverlaps(logicals);
  // The walk carries the block of the next record. With an extended partition from 2048 and
  // partition 5 in blocks 4096 to 6143, the first record lies in 2048 and the second in 6144, so
  // partition 6 can start at 6145 at the earliest.
  std::uint64_t recordBlock = plan.extended->getStart();
  unsigned int expectedNumber = mbr::kFirstLogicalNumber;
  for (const tavo::P<CMBRPartition>& logical : logicals) {
    // The numbers arrive ascending and unique, so the first one that differs from the count shows
    // a gap.
    if (logical->getEntryNumber() != expectedNumber) {
      refuse(describePartition(*logical) + " follows partition " + decimal(expectedNumber - 1) +
             ": logical partitions are numbered on from 5 without a gap");
    }
    if (expectedNumber >= mbr::kPartitionNumberLimit) {
      refuse(describePartition(*logical) + " is beyond the " + decimal(mbr::kPartitionNumberLimit - 1) +
             " partitions a disk can number");
    }
    // Cannot be true for the first logical partition, whose record block is the extended
    // partition's own start. So plan.logicals holds at least one element when back() is called.
    if (logical->getStart() < recordBlock) {
      refuse(describePartition(*logical) + " lies before " + describePartition(*plan.logicals.back().partition) +
             ", which the chain holds before it");
    }
    // A start equal to the record's block would put the partition's first block and its boot
    // record in the same place; one block between them is enough.
    if (logical->getStart() == recordBlock) {
      refuse(describePartition(*logical) + " leaves no room for its extended boot record in block " +
             decimal(recordBlock));
    }
    plan.logicals.push_back(MBRLayoutPlan::Logical{logical, recordBlock});
    // getEnd() serves as the block after the partition, where the next record goes.
    recordBlock = logical->getEnd();
    ++expectedNumber;
  }
}

}  // namespace

// Judges the partitions one by one, then as two groups, and throws at the first broken rule, so a
// plan that is returned has passed them all. The primaries go first because placeLogicals needs
// the extended partition they put in the plan.
MBRLayoutPlan planMBRLayout(const CMBRPartitionTable& table, const CDiskGeometry& geometry) {
  MBRLayoutPlan plan;
  plan.blockSize = static_cast<std::uint64_t>(checkedBlockSize("quarn::CMBRLayoutWriter", geometry.getBlockSize()));
  if (geometry.getLength() == 0) {
    refuse("the disk has no blocks, and so no block 0 for the MBR");
  }
  std::vector<tavo::P<CMBRPartition>> primaries;
  std::vector<tavo::P<CMBRPartition>> logicals;
  // Splitting the sorted list keeps both groups in ascending number order, which for the logical
  // ones is the order of the chain.
  for (const tavo::P<CMBRPartition>& partition : partitionsToWrite(table, geometry)) {
    (isLogicalNumber(partition->getEntryNumber()) ? logicals : primaries).push_back(partition);
  }
  placePrimaries(primaries, plan);
  placeLogicals(logicals, plan);
  return plan;
}

}  // namespace quarn
