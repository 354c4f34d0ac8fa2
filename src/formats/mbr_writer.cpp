// CMBRPartitionTableWriter: an MBR table of the model written as a new 512-byte MBR sector.
#include <quarn/mbr.h>
#include <quarn/partitions.h>

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <tavo/errors.h>

#include <cstdint>

namespace quarn {

namespace le = disk_layout::le;
namespace mbr = disk_layout::mbr;

namespace {

// The largest value a 32-bit start or length field can hold.
constexpr std::uint64_t kMaxEntryField = 0xFFFFFFFFull;
// The CHS geometry every entry is written in, whatever the disk's own.
constexpr std::uint32_t kHeadsPerCylinder = 16;
// Sector numbers run from 1 to 63 and fit six bits, which leaves the top two bits of their byte to
// the cylinder.
constexpr std::uint32_t kSectorsPerTrack = 63;
// The cylinder has ten bits.
constexpr std::uint32_t kMaxCylinder = 1023;

// Writes three bytes: head, sector with the high cylinder bits, low cylinder bits. Block 2048
// gives cylinder 2048 / 1008 = 2, head 32 % 16 = 0 and sector 32 + 1 = 33, so the bytes are 00 21
// 02.
void encodeCHS(unsigned char* chs, std::uint32_t block) {
  std::uint32_t cylinder = block / (kHeadsPerCylinder * kSectorsPerTrack);
  // Reached from block 1032192 (1024 * 1008) on. Only the cylinder is held at its maximum, head
  // and sector still follow the block; the LBA fields carry the exact position.
  if (cylinder > kMaxCylinder) {
    cylinder = kMaxCylinder;
  }
  std::uint32_t head = (block / kSectorsPerTrack) % kHeadsPerCylinder;
  std::uint32_t sector = block % kSectorsPerTrack + 1;
  chs[0] = static_cast<unsigned char>(head);
  // Cylinder 300 is 0x12C: its bit 8 becomes 0x40 in this byte, and 0x2C goes into the next.
  chs[1] = static_cast<unsigned char>(sector | ((cylinder >> 8) << 6));
  chs[2] = static_cast<unsigned char>(cylinder);
}

// Start, length and last block must each fit the entry's 32-bit fields.
void checkFitsEntry(const CMBRPartition& partition) {
  // The values stay in 64 bits until they are checked. The last test subtracts instead of adding,
  // after start is known to be within the limit: start 0xFFFFFFFF with length 1 passes, with
  // length 2 it throws.
  std::uint64_t start = partition.getStart();
  std::uint64_t length = partition.getLength();
  // length is at least 1: partitions without blocks take no entry.
  if (start > kMaxEntryField || length > kMaxEntryField || length - 1 > kMaxEntryField - start) {
    throw tavo::CError(tavo::String("Partition at block ") + tavo::String::fromUInt64(start) + " of " +
                       tavo::String::fromUInt64(length) +
                       " blocks does not fit the 32-bit fields of an MBR entry. MBR cannot be written.");
  }
}

// Call checkFitsEntry first: the casts to 32 bits would otherwise drop high bits without notice.
void fillEntry(unsigned char* entry, const CMBRPartition& partition) {
  std::uint32_t start = static_cast<std::uint32_t>(partition.getStart());
  std::uint32_t length = static_cast<std::uint32_t>(partition.getLength());
  entry[mbr::kEntryStatus] = partition.isBootPartition() ? mbr::kActiveStatus : 0x00;
  encodeCHS(entry + mbr::kEntryFirstCHS, start);
  entry[mbr::kEntryType] = partition.getMBRType();
  // The last block is inclusive: start 2048 and length 2048 end at block 4095.
  encodeCHS(entry + mbr::kEntryLastCHS, start + (length - 1));
  le::store32(entry + mbr::kEntryFirstLBA, start);
  le::store32(entry + mbr::kEntrySectorCount, length);
}

// Expects a zeroed sector, since slots without a partition are not written.
void buildSector(unsigned char* sector, const CMBRPartitionTable& table) {
  le::store16(sector + mbr::kBootSignatureOffset, mbr::kBootSignature);
  le::store32(sector + mbr::kDiskSignatureOffset, table.getSignature());
  std::size_t filled = 0;
  tavo::P<tavo::ITEnum<tavo::P<CDiskExtent>>> extents = table.getDiskExtents();
  while (extents->next()) {
    tavo::P<CMBRPartition> partition = extents->current().cast<CMBRPartition>();
    // Skipping empty partitions here also keeps length - 1 in checkFitsEntry from wrapping.
    if (!partition || partition->getLength() == 0) {
      continue;
    }
    // Tested only when another partition needs a slot, so other extents after the fourth partition
    // do no harm.
    if (filled == mbr::kEntryCount) {
      throw tavo::CError("Too many partitions in partition table. MBR cannot be written.");
    }
    checkFitsEntry(*partition);
    // Slots fill in list order without gaps, and getEntryNumber is not consulted: partitions
    // numbered 1 and 3 go to the first two slots.
    fillEntry(sector + mbr::kEntriesOffset + mbr::kEntryBytes * filled, *partition);
    ++filled;
  }
}

}  // namespace

CMBRPartitionTableWriter::CMBRPartitionTableWriter() = default;
CMBRPartitionTableWriter::CMBRPartitionTableWriter(const CMBRPartitionTableWriter& other) = default;
// A move shares the table and the stream like a copy.
CMBRPartitionTableWriter::CMBRPartitionTableWriter(CMBRPartitionTableWriter&& other) noexcept
    : CMBRPartitionTableWriter(static_cast<const CMBRPartitionTableWriter&>(other)) {}
CMBRPartitionTableWriter& CMBRPartitionTableWriter::operator=(const CMBRPartitionTableWriter& other) = default;
CMBRPartitionTableWriter& CMBRPartitionTableWriter::operator=(CMBRPartitionTableWriter&& other) noexcept {
  return *this = static_cast<const CMBRPartitionTableWriter&>(other);
}
CMBRPartitionTableWriter::~CMBRPartitionTableWriter() = default;

void CMBRPartitionTableWriter::setMBRPartitionTable(CMBRPartitionTable* newTable) {
  table = tavo::keepReference(newTable, "CMBRPartitionTableWriter::setMBRPartitionTable");
}

void CMBRPartitionTableWriter::setMBRPartitionTable(const tavo::P<CMBRPartitionTable>& newTable) { table = newTable; }

void CMBRPartitionTableWriter::setOutputStream(tavo::IOutStream* newStream) {
  stream = tavo::keepReference(newStream, "CMBRPartitionTableWriter::setOutputStream");
}

void CMBRPartitionTableWriter::setOutputStream(const tavo::P<tavo::IOutStream>& newStream) { stream = newStream; }

// The sector is completed in memory before the stream is touched, so a table that cannot be
// written leaves the output as it was.
void CMBRPartitionTableWriter::write() {
  if (!table) {
    throw tavo::CError("No MBR partition table set. MBR cannot be written.");
  }
  if (!stream) {
    throw tavo::CError("No output stream set. MBR cannot be written.");
  }
  unsigned char sector[mbr::kSectorBytes] = {};
  buildSector(sector, *table);
  stream->write(sector, sizeof(sector), 0);
}

}  // namespace quarn
