// The walk of an MBR's extended boot record chains as the Linux kernel walks them: which slot of each record is a
// logical partition, which one links on, the numbers the partitions take and where a chain ends. One walk serves
// every reader that shows logical partitions, so that they all name the same partition by the same number.
#pragma once

#include <disk_layout/little_endian.h>
#include <disk_layout/mbr_layout.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace disk_layout {
namespace mbr {

// The primary slots are partitions 1 to 4; logical partitions are numbered on from 5 across every chain.
constexpr std::uint32_t kFirstLogicalNumber = 5;
// The kernel keeps 256 partition slots per disk, slot 0 being the disk itself: numbers end before 256.
constexpr std::uint32_t kPartitionNumberLimit = 256;
// The kernel gives up on a chain after this many records in a row without a partition, so that a chain that
// loops without one ends.
constexpr int kMaxRecordsWithoutPartition = 100;

enum class ChainSlotRole {
  // Empty, without a size, a further extended slot, or a third or fourth slot that does not fit.
  Unused,
  // A logical partition, with its number.
  Logical,
  // The record's link to the next record of the chain.
  Link,
};

struct ChainSlot {
  ChainSlotRole role = ChainSlotRole::Unused;
  std::uint32_t number = 0;
  // The slot's place in sectors from the disk's start: a logical partition counts from its record, a link from
  // the extended partition's start. Both terms are 32-bit, so the sum cannot wrap.
  std::uint64_t firstSector = 0;
  std::uint64_t sectorCount = 0;
};

// One record as the walk read it.
struct ChainRecord {
  std::uint64_t sector;
  // The sectors the link that led here gave (the extended partition's own for the first record).
  std::uint64_t areaSectors;
  // The record's 512 bytes.
  const unsigned char* bytes;
  // The number the record's first logical partition takes, or the next record's when it holds none.
  std::uint32_t firstNumber;
  std::array<ChainSlot, kEntryCount> slots;
};

enum class ChainEnd {
  // The last record holds no link with a size.
  NoLink,
  // A record cannot be read, or lies beyond the disk.
  Unreadable,
  // A record lacks the boot signature 55 AA.
  NoSignature,
  // Every partition number is taken.
  NumbersTaken,
  // kMaxRecordsWithoutPartition records in a row held no partition.
  RecordsWithoutPartition,
};

inline std::uint64_t slotFirstSector(const unsigned char* slot) { return le::load32(slot + kEntryFirstLBA); }
inline std::uint64_t slotSectorCount(const unsigned char* slot) { return le::load32(slot + kEntrySectorCount); }

// Sectors reads a record:
//   bool read(std::uint64_t sector, unsigned char* bytes);
// filling 512 bytes from the start of that sector, or false where it lies beyond the disk or cannot be read.
// Visitor sees the walk:
//   void beginChain(std::uint64_t extendedStart, std::uint64_t extendedSize);
//   void reachRecord(std::uint64_t sector);    before each record is read
//   void visitRecord(const ChainRecord& record);
//   void endChain(ChainEnd end, std::uint64_t sector);
// where sector is the record the chain ended at: the last one read when it holds no link, the one that cannot be
// read or lacks the signature, and for the caps the next one, which is not read.
// The walk follows every link the kernel follows, wherever it points: a visitor that wants fewer records ignores
// the rest, so that the numbers stay the kernel's.
template <typename Sectors, typename Visitor>
class ExtendedChainWalk {
 public:
  ExtendedChainWalk(Sectors& sectorReader, Visitor& chainVisitor) : sectors(sectorReader), visitor(chainVisitor) {}

  // The chain of the extended partition of extendedSize sectors at extendedStart.
  void walk(std::uint64_t extendedStart, std::uint64_t extendedSize) {
    visitor.beginChain(extendedStart, extendedSize);
    std::uint64_t sector = extendedStart;
    std::uint64_t areaSectors = extendedSize;
    for (int withoutPartition = 1;; ++withoutPartition) {
      if (withoutPartition > kMaxRecordsWithoutPartition) {
        return visitor.endChain(ChainEnd::RecordsWithoutPartition, sector);
      }
      if (nextNumber >= kPartitionNumberLimit) {
        return visitor.endChain(ChainEnd::NumbersTaken, sector);
      }
      visitor.reachRecord(sector);
      if (!sectors.read(sector, bytes.data())) {
        return visitor.endChain(ChainEnd::Unreadable, sector);
      }
      if (le::load16(bytes.data() + kBootSignatureOffset) != kBootSignature) {
        return visitor.endChain(ChainEnd::NoSignature, sector);
      }
      ChainRecord record{sector, areaSectors, bytes.data(), nextNumber, {}};
      const ChainSlot* link = placeSlots(record, extendedStart, extendedSize);
      visitor.visitRecord(record);
      if (nextNumber != record.firstNumber) {
        withoutPartition = 0;
      }
      if (link == nullptr) {
        return visitor.endChain(ChainEnd::NoLink, sector);
      }
      sector = link->firstSector;
      areaSectors = link->sectorCount;
    }
  }

  // Every extended slot of block0 with a size, in slot order: the kernel walks each one's chain.
  void walkAll(const unsigned char* block0) {
    for (std::size_t index = 0; index < kEntryCount; ++index) {
      const unsigned char* slot = entryAt(block0, index);
      if (slotSectorCount(slot) != 0 && isExtendedType(slot[kEntryType])) {
        walk(slotFirstSector(slot), slotSectorCount(slot));
      }
    }
  }

 private:
  // The kernel's rule for a record's slots: a slot with a size that is not of an extended type is a logical
  // partition (the third and fourth only inside the record's area and the extended partition), while numbers
  // last; the first extended slot with a size is the link. Gives the link, or null.
  const ChainSlot* placeSlots(ChainRecord& record, std::uint64_t extendedStart, std::uint64_t extendedSize) {
    const ChainSlot* link = nullptr;
    for (std::size_t index = 0; index < kEntryCount; ++index) {
      const unsigned char* entry = entryAt(record.bytes, index);
      ChainSlot& slot = record.slots[index];
      slot.sectorCount = slotSectorCount(entry);
      if (slot.sectorCount == 0) {
        continue;
      }
      if (isExtendedType(entry[kEntryType])) {
        if (link == nullptr) {
          slot.role = ChainSlotRole::Link;
          slot.firstSector = extendedStart + slotFirstSector(entry);
          link = &slot;
        }
      } else if (nextNumber < kPartitionNumberLimit &&
                 isLogicalInPlace(index, slotFirstSector(entry), slot.sectorCount, record, extendedStart,
                                  extendedSize)) {
        slot.role = ChainSlotRole::Logical;
        slot.firstSector = record.sector + slotFirstSector(entry);
        slot.number = nextNumber++;
      }
    }
    return link;
  }

  static bool isLogicalInPlace(std::size_t index, std::uint64_t offset, std::uint64_t size,
                               const ChainRecord& record, std::uint64_t extendedStart, std::uint64_t extendedSize) {
    std::uint64_t first = record.sector + offset;
    return index < 2 || (offset + size <= record.areaSectors && first >= extendedStart &&
                         first + size <= extendedStart + extendedSize);
  }

  Sectors& sectors;
  Visitor& visitor;
  std::uint32_t nextNumber = kFirstLogicalNumber;
  std::array<unsigned char, kSectorBytes> bytes{};
};

// Walks every chain of block0 (see ExtendedChainWalk).
template <typename Sectors, typename Visitor>
void walkExtendedChains(const unsigned char* block0, Sectors& sectors, Visitor& visitor) {
  ExtendedChainWalk<Sectors, Visitor>(sectors, visitor).walkAll(block0);
}

}  // namespace mbr
}  // namespace disk_layout
