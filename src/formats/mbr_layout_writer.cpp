// CMBRLayoutWriter: an MBR and the extended boot record chain of its logical partitions, judged, written record by
// record from the last to the first, then the MBR, and read back.
#include <quarn/layout_writers.h>

#include "formats/mbr_entry_fields.h"
#include "formats/mbr_layout_plan.h"
#include "formats/stream_alignment.h"
#include "formats/stream_flush.h"

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <tavo/errors.h>

#include <cstring>
#include <vector>

namespace quarn {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

namespace {

// The type of the links between records, whatever the extended partition's own type, as sfdisk writes them.
constexpr std::uint8_t kLinkType = mbr::kExtendedCHSType;

void fillPartitionEntry(unsigned char* entry, const CMBRPartition& partition, std::uint64_t origin) {
  fillMBREntry(entry, partition.isBootPartition() ? mbr::kActiveStatus : 0x00, partition.getMBRType(),
               partition.getStart(), partition.getLength(), origin, CHSBeyondReach::LargestAddress);
}

unsigned char* slotOf(std::vector<unsigned char>& block, std::size_t slot) {
  return block.data() + mbr::kEntriesOffset + mbr::kEntryBytes * slot;
}

// One block to write: where it goes and its bytes.
struct PlannedBlock {
  std::uint64_t block;
  std::vector<unsigned char> bytes;
};

PlannedBlock newRecord(std::uint64_t block, std::uint64_t blockSize) {
  PlannedBlock record{block, std::vector<unsigned char>(static_cast<std::size_t>(blockSize), 0)};
  le::store16(record.bytes.data() + mbr::kBootSignatureOffset, mbr::kBootSignature);
  return record;
}

// The records in chain order. An extended partition without logical partitions still gets its first record,
// empty, so that no chain left from an earlier layout is read in it.
std::vector<PlannedBlock> buildRecords(const MBRLayoutPlan& plan) {
  std::vector<PlannedBlock> records;
  if (!plan.extended) {
    return records;
  }
  if (plan.logicals.empty()) {
    records.push_back(newRecord(plan.extended->getStart(), plan.blockSize));
  }
  for (std::size_t i = 0; i < plan.logicals.size(); ++i) {
    const MBRLayoutPlan::Logical& logical = plan.logicals[i];
    PlannedBlock record = newRecord(logical.recordBlock, plan.blockSize);
    fillPartitionEntry(slotOf(record.bytes, 0), *logical.partition, logical.recordBlock);
    if (i + 1 < plan.logicals.size()) {
      const MBRLayoutPlan::Logical& next = plan.logicals[i + 1];
      fillMBREntry(slotOf(record.bytes, 1), 0x00, kLinkType, next.recordBlock,
                   next.partition->getEnd() - next.recordBlock, plan.extended->getStart(),
                   CHSBeyondReach::LargestAddress);
    }
    records.push_back(std::move(record));
  }
  return records;
}

// Block 0 as it is on the target, its boot code kept, with the new signature and entries.
PlannedBlock buildMBR(const MBRLayoutPlan& plan, const CMBRPartitionTable& table, std::vector<unsigned char> block0) {
  PlannedBlock mbrBlock{0, std::move(block0)};
  std::memset(mbrBlock.bytes.data() + mbr::kDiskSignatureOffset, 0, mbr::kSectorBytes - mbr::kDiskSignatureOffset);
  le::store32(mbrBlock.bytes.data() + mbr::kDiskSignatureOffset, table.getSignature());
  for (std::size_t slot = 0; slot < plan.slots.size(); ++slot) {
    if (plan.slots[slot]) {
      fillPartitionEntry(slotOf(mbrBlock.bytes, slot), *plan.slots[slot], 0);
    }
  }
  le::store16(mbrBlock.bytes.data() + mbr::kBootSignatureOffset, mbr::kBootSignature);
  return mbrBlock;
}

std::vector<unsigned char> readBlock(tavo::IIOStream& target, std::uint64_t block, std::uint64_t blockSize) {
  target.setPosition(block * blockSize);
  tavo::TBuffer<unsigned char> buffer = readAligned(target, static_cast<std::size_t>(blockSize));
  return std::vector<unsigned char>(buffer.getData(), buffer.getData() + blockSize);
}

// Writes the block through a buffer aligned as the stream demands, and makes it reach the device.
void writeBlock(tavo::IIOStream& target, const PlannedBlock& planned) {
  StreamAlignment alignment = getStreamAlignment(target);
  tavo::TBuffer<unsigned char> buffer(planned.bytes.size(), alignment.memoryAlign);
  std::memcpy(buffer.getData(), planned.bytes.data(), planned.bytes.size());
  target.setPosition(planned.block * planned.bytes.size());
  target.write(buffer.getData(), buffer.getUsed(), 0);
  flushStream(target);
}

void readBack(tavo::IIOStream& target, const PlannedBlock& planned) {
  if (readBlock(target, planned.block, planned.bytes.size()) != planned.bytes) {
    throw tavo::CError("Block " + tavo::String::fromUInt64(planned.block) +
                       " does not read back as the MBR layout wrote it.");
  }
}

const CMBRPartitionTable& tableSet(const tavo::P<CMBRPartitionTable>& table) {
  if (!table) {
    throw tavo::CError("No MBR partition table set. The MBR layout is not written.");
  }
  return *table;
}

}  // namespace

CMBRLayoutWriter::CMBRLayoutWriter() = default;
CMBRLayoutWriter::CMBRLayoutWriter(const CMBRLayoutWriter& other) = default;
// A move shares the table like a copy.
CMBRLayoutWriter::CMBRLayoutWriter(CMBRLayoutWriter&& other) noexcept
    : CMBRLayoutWriter(static_cast<const CMBRLayoutWriter&>(other)) {}
CMBRLayoutWriter& CMBRLayoutWriter::operator=(const CMBRLayoutWriter& other) = default;
CMBRLayoutWriter& CMBRLayoutWriter::operator=(CMBRLayoutWriter&& other) noexcept {
  return *this = static_cast<const CMBRLayoutWriter&>(other);
}
CMBRLayoutWriter::~CMBRLayoutWriter() = default;

void CMBRLayoutWriter::setMBRPartitionTable(CMBRPartitionTable* newTable) {
  table = tavo::keepReference(newTable, "CMBRLayoutWriter::setMBRPartitionTable");
}

void CMBRLayoutWriter::setMBRPartitionTable(const tavo::P<CMBRPartitionTable>& newTable) { table = newTable; }

void CMBRLayoutWriter::judge(const CDiskGeometry& geometry) const {
  planMBRLayout(tableSet(table), geometry);
}

// The MBR is written last: until then it names the old layout, whose records the new ones do not touch unless
// they share a block with them.
void CMBRLayoutWriter::write(tavo::IIOStream& target, const CDiskGeometry& geometry) {
  MBRLayoutPlan plan = planMBRLayout(tableSet(table), geometry);
  std::vector<PlannedBlock> blocks = buildRecords(plan);
  blocks.push_back(buildMBR(plan, *table, readBlock(target, 0, plan.blockSize)));
  for (auto record = blocks.rbegin() + 1; record != blocks.rend(); ++record) {
    writeBlock(target, *record);
  }
  writeBlock(target, blocks.back());
  for (const PlannedBlock& planned : blocks) {
    readBack(target, planned);
  }
}

}  // namespace quarn
