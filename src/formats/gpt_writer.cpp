// CGPTPartitionTableWriter: a GPT table of the model judged, then written as both copies and block 0, each step
// flushed and read back.
#include <quarn/layout_writers.h>
#include <quarn/partitions.h>

#include "formats/gpt_entry_reading.h"
#include "formats/gpt_writing.h"

#include <disk_layout/little_endian.h>

#include <tavo/errors.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quarn {

namespace le = disk_layout::le;

namespace {

// A partition of the table with the entry it is to take.
struct PlannedPartition {
  // The number decides the slot, counted from 1, and the range is what the judging sees of the
  // partition.
  gpt::PlannedEntry entry;
  tavo::P<CGPTPartition> partition;
  // Converted to UTF-16 once, in planOf, so the units whose count is checked there are the very
  // ones fillEntry stores.
  std::u16string name;
};

// Every field of an entry must read back as it was given: an entry without blocks or without either GUID is an
// unused one, and a name has 36 code units.
PlannedPartition planOf(const tavo::P<CGPTPartition>& partition) {
  // The range is only taken over here. The two checks of start and length come before
  // describeEntry is given the entry, and their messages use the start block alone.
  gpt::PlannedEntry entry{partition->getEntryNumber(), gpt::BlockRange(partition->getStart(), partition->getLength())};
  tavo::String what = "partition " + tavo::String::fromUInt64(entry.number) + " at block " +
                      tavo::String::fromUInt64(partition->getStart());
  // Loading gives length 0 to an entry that ends before it starts, so such a partition can be read
  // into a table but is refused here.
  if (partition->getLength() == 0) {
    gpt::refuseWriting(what + " has no blocks.");
  }
  if (!gpt::BlockRange::fits(partition->getStart(), partition->getLength())) {
    gpt::refuseWriting(what + " runs past the last block number.");
  }
  if (partition->getGPTType().isZero()) {
    gpt::refuseWriting(gpt::describeEntry(entry) + " has no type GUID.");
  }
  if (partition->getGPTID().isZero()) {
    gpt::refuseWriting(gpt::describeEntry(entry) + " has no unique GUID.");
  }
  std::u16string name = partition->getGPTName().toUTF16();
  // The limit counts code units, not characters: one outside the Basic Multilingual Plane takes
  // two, so 20 of them make 40 and are refused. A name of exactly 36 fills the field and leaves no
  // NUL behind it.
  if (name.size() > gpt::kNameCodeUnits) {
    gpt::refuseWriting(gpt::describeEntry(entry) + " has a name of " + tavo::String::fromUInt64(name.size()) +
                       " UTF-16 code units, more than 36.");
  }
  return PlannedPartition{entry, partition, name};
}

// The plan keeps the order of the table's extents, which need not be that of the entry numbers:
// buildArray finds each slot by number.
std::vector<PlannedPartition> planPartitions(const CGPTPartitionTable& table) {
  std::vector<PlannedPartition> planned;
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> extents = table.getDiskExtents();
  while (extents->next()) {
    // The table's other extents are the GPT's own areas, which the writer places itself.
    tavo::P<CGPTPartition> partition = extents->current().cast<CGPTPartition>();
    // The cast yields an empty pointer for an extent that is no GPT partition.
    if (partition) {
      planned.push_back(planOf(partition));
    }
  }
  return planned;
}

std::vector<gpt::PlannedEntry> entriesOf(const std::vector<PlannedPartition>& planned) {
  std::vector<gpt::PlannedEntry> entries;
  for (const PlannedPartition& partition : planned) {
    entries.push_back(partition.entry);
  }
  return entries;
}

void storeGUID(unsigned char* field, const tavo::CUniqueID& id) {
  tavo::CUniqueID::Bytes bytes = id.toBytesLittleEndian();
  std::copy(bytes.begin(), bytes.end(), field);
}

// Expects zeroed bytes at entry: only the units the name has are stored, and the zeros after them
// end a shorter name when it is decoded.
void fillEntry(unsigned char* entry, const PlannedPartition& planned) {
  const CGPTPartition& partition = *planned.partition;
  storeGUID(entry + gpt::kEntryTypeGUIDOffset, partition.getGPTType());
  storeGUID(entry + gpt::kEntryUniqueGUIDOffset, partition.getGPTID());
  le::store64(entry + gpt::kEntryFirstLBAOffset, planned.entry.blocks.first());
  // The format stores the last block itself, not the one after it: start 2048 with 100 blocks
  // gives 2147, and loading gets the length back as 2147 - 2048 + 1.
  le::store64(entry + gpt::kEntryLastLBAOffset, planned.entry.blocks.last());
  le::store64(entry + gpt::kEntryAttributesOffset, partition.getGPTFlags());
  for (std::size_t unit = 0; unit < planned.name.size(); ++unit) {
    le::store16(entry + gpt::kEntryNameOffset + 2 * unit, static_cast<std::uint16_t>(planned.name[unit]));
  }
}

// The array's blocks, each partition in the slot of its entry number.
tavo::TBuffer<unsigned char> buildArray(const tavo::IStreamBase& stream, const gpt::Placement& placement,
                                        const std::vector<PlannedPartition>& planned) {
  // Slots that no partition takes stay zero, which reads back as unused.
  tavo::TBuffer<unsigned char> array =
      gpt::zeroedRoomFor(stream, static_cast<std::size_t>(placement.arrayBlocks * placement.blockSize));
  for (const PlannedPartition& partition : planned) {
    // Numbers start at 1, so entry 3 of a 128-byte stride begins at byte 256. A number of 0 would
    // wrap around, and one above the entry count would land past the declared entries.
    fillEntry(array.getData() + (partition.entry.number - 1) * placement.entrySize, partition);
  }
  return array;
}

// Both judge and write place the shape through here, so the layout written is the one that was
// judged.
gpt::Placement placementFor(const GPTShape& shape, const CDiskGeometry& geometry) {
  // A disk without blocks gets a backup header block it does not have, which the placement refuses.
  return gpt::placeShape(shape, geometry, geometry.getLength() != 0 ? geometry.getLength() - 1 : 0);
}

}  // namespace

CGPTPartitionTableWriter::CGPTPartitionTableWriter() = default;
CGPTPartitionTableWriter::CGPTPartitionTableWriter(const CGPTPartitionTableWriter& other) = default;
// A move shares the tables like a copy.
CGPTPartitionTableWriter::CGPTPartitionTableWriter(CGPTPartitionTableWriter&& other) noexcept
    : CGPTPartitionTableWriter(static_cast<const CGPTPartitionTableWriter&>(other)) {}
CGPTPartitionTableWriter& CGPTPartitionTableWriter::operator=(const CGPTPartitionTableWriter& other) = default;
CGPTPartitionTableWriter& CGPTPartitionTableWriter::operator=(CGPTPartitionTableWriter&& other) noexcept {
  return *this = static_cast<const CGPTPartitionTableWriter&>(other);
}
CGPTPartitionTableWriter::~CGPTPartitionTableWriter() = default;

void CGPTPartitionTableWriter::setGPTPartitionTable(CGPTPartitionTable* newTable) {
  table = tavo::keepReference(newTable, "CGPTPartitionTableWriter::setGPTPartitionTable");
}

void CGPTPartitionTableWriter::setGPTPartitionTable(const tavo::P<CGPTPartitionTable>& newTable) { table = newTable; }

// Optional: without a hybrid, write puts a protective MBR in block 0.
void CGPTPartitionTableWriter::setHybridMBR(CMBRPartitionTable* newHybrid) {
  hybrid = tavo::keepReference(newHybrid, "CGPTPartitionTableWriter::setHybridMBR");
}

void CGPTPartitionTableWriter::setHybridMBR(const tavo::P<CMBRPartitionTable>& newHybrid) { hybrid = newHybrid; }

void CGPTPartitionTableWriter::setShape(const GPTShape& newShape) {
  shape = newShape;
}

// Takes no stream and changes nothing, so it can be called alone to learn whether a table would be
// refused; a refusal is thrown.
void CGPTPartitionTableWriter::judge(const CDiskGeometry& geometry) const {
  if (!table) {
    throw tavo::CError("No GPT partition table set. GPT cannot be written.");
  }
  gpt::Placement placement = placementFor(shape, geometry);
  std::vector<gpt::PlannedEntry> entries = entriesOf(planPartitions(*table));
  gpt::judgeEntries(entries, placement);
  if (hybrid) {
    gpt::judgeHybridMBR(*hybrid, entries);
  }
}

void CGPTPartitionTableWriter::write(tavo::IIOStream& target, const CDiskGeometry& geometry) {
  // Also guarantees that table is set before it is dereferenced below.
  judge(geometry);
  gpt::Placement placement = placementFor(shape, geometry);
  tavo::TBuffer<unsigned char> array = buildArray(target, placement, planPartitions(*table));
  tavo::CUniqueID diskID = table->getGPTDiskID();
  // Read before the first write, so a failing read leaves the disk as it was. The MBR is then made
  // inside these bytes, and whatever that leaves alone goes back unchanged.
  tavo::TBuffer<unsigned char> block0 = gpt::readBlockZero(target, placement.blockSize);
  if (hybrid) {
    gpt::makeHybridMBR(block0.getData(), *hybrid);
  } else {
    gpt::makeProtectiveMBR(block0.getData(), placement.diskBlocks);
  }
  // The backup goes first: if this write fails, the old primary copy and block 0 are still in
  // place.
  gpt::writeVerified(target, placement.blockSize, placement.backupArrayBlock(),
                     gpt::backupCopy(target, placement, diskID, array), "backup GPT");
  // Reached only once the backup has been read back, so a failure here leaves a verified copy at
  // the end of the disk.
  gpt::writeVerified(target, placement.blockSize, gpt::kPrimaryHeaderBlock,
                     gpt::primaryCopy(target, placement, diskID, array), "primary GPT");
  gpt::writeVerified(target, placement.blockSize, 0, block0, "MBR before the GPT");
}

}  // namespace quarn
