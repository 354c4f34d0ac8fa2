// Fuzz target: MBR layouts with logical partitions built from the input are written by CMBRLayoutWriter onto a
// sparse disk in memory and read back by the host's drive layout, the kernel's partition rules: what is read is
// what was written, with the boot code kept, or the writer refused the layout, writing nothing, as judge() does.
#include "fuzz_input.h"

#include "image/drive_layout.h"

#include <disk_layout/boot_sector_layout.h>

#include <quarn/layout_writers.h>
#include <quarn/partitions.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr std::uint64_t kChunkBytes = 512;

// A disk of any length whose bytes are zero but where written: 512-byte chunks in a map, so that records far out
// on a large disk cost no more than near ones.
class SparseDisk : public tavo::CBase, public tavo::IIOStream, public quarn_winapi::image::SectorSource {
 public:
  SparseDisk(std::uint64_t blockSize, std::uint64_t blockCount) : sectorSize(blockSize), sectorCount(blockCount) {}

  std::uint64_t getPosition() const override { return position; }
  std::uint64_t getLength() const override { return sectorSize * sectorCount; }
  bool isEOF() const override { return position >= getLength(); }
  void setPosition(std::uint64_t newPosition) override { position = newPosition; }
  std::size_t read(void* buffer, std::size_t byteCount) override {
    copyOut(position, static_cast<unsigned char*>(buffer), byteCount);
    position += byteCount;
    return byteCount;
  }
  std::size_t write(const void* buffer, std::size_t byteCount, int) override {
    ++writes;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    for (std::size_t done = 0; done < byteCount;) {
      std::uint64_t at = position + done;
      std::vector<unsigned char>& chunk = chunks[at / kChunkBytes];
      chunk.resize(kChunkBytes);
      std::size_t piece = std::min<std::size_t>(byteCount - done, kChunkBytes - at % kChunkBytes);
      std::memcpy(chunk.data() + at % kChunkBytes, bytes + done, piece);
      done += piece;
    }
    position += byteCount;
    return byteCount;
  }

  DWORD getSectorSize() const override { return static_cast<DWORD>(sectorSize); }
  std::uint64_t getSectorCount() const override { return sectorCount; }
  bool read(std::uint64_t lba, std::uint64_t count, unsigned char* out) const override {
    if (lba > sectorCount || count > sectorCount - lba) {
      return false;
    }
    copyOut(lba * sectorSize, out, static_cast<std::size_t>(count * sectorSize));
    return true;
  }

  int getWrites() const { return writes; }

 private:
  void copyOut(std::uint64_t from, unsigned char* out, std::size_t byteCount) const {
    for (std::size_t done = 0; done < byteCount;) {
      std::uint64_t at = from + done;
      std::size_t piece = std::min<std::size_t>(byteCount - done, kChunkBytes - at % kChunkBytes);
      auto chunk = chunks.find(at / kChunkBytes);
      if (chunk == chunks.end()) {
        std::memset(out + done, 0, piece);
      } else {
        std::memcpy(out + done, chunk->second.data() + at % kChunkBytes, piece);
      }
      done += piece;
    }
  }

  std::uint64_t sectorSize;
  std::uint64_t sectorCount;
  std::uint64_t position = 0;
  std::map<std::uint64_t, std::vector<unsigned char>> chunks;
  int writes = 0;
};

struct PlannedPartition {
  unsigned int number;
  std::uint64_t start;
  std::uint64_t length;
  unsigned char type;
  bool boot;
};

// A number near the cursor mostly, so that many layouts are valid; now and then any 64-bit value.
std::uint64_t takeBlocks(fuzz::Input& input, std::uint8_t flags, std::uint8_t wideBit) {
  return (flags & wideBit) != 0 ? input.takeUInt64() : input.takeByte() * 64 + input.takeByte();
}

// Primaries in slots 1 to 4 (at most one extended, given room for logical partitions), then logical partitions
// laid out from the extended partition's start; each flag byte may shift a partition, widen its numbers or
// change its entry number or type.
std::vector<PlannedPartition> takeLayout(fuzz::Input& input, std::uint64_t& diskBlocks) {
  std::vector<PlannedPartition> planned;
  int primaryCount = input.takeByte() % 5;
  int extendedSlot = input.takeByte() % 5;
  std::uint64_t cursor = 1 + input.takeByte();
  for (int slot = 0; slot < primaryCount; ++slot) {
    std::uint8_t flags = input.takeByte();
    PlannedPartition partition{static_cast<unsigned int>(slot + 1), cursor + takeBlocks(input, flags, 1),
                               1 + takeBlocks(input, flags, 2), input.takeByte(), (flags & 4) != 0};
    if (slot == extendedSlot) {
      const unsigned char kExtendedTypes[] = {0x05, 0x0F, 0x85};
      partition.type = kExtendedTypes[flags % 3];
      std::uint64_t logicalCursor = partition.start;
      int logicalCount = input.takeByte() % 9;
      for (int i = 0; i < logicalCount; ++i) {
        std::uint8_t logicalFlags = input.takeByte();
        PlannedPartition logical{static_cast<unsigned int>(5 + i), logicalCursor + input.takeByte() % 4,
                                 1 + takeBlocks(input, logicalFlags, 1), input.takeByte(), (logicalFlags & 4) != 0};
        if ((logicalFlags & 0x30) == 0x30) {
          logical.number = input.takeByte() % 10;
        }
        planned.push_back(logical);
        logicalCursor = logical.start + logical.length;
      }
      partition.length = std::max(partition.length, logicalCursor - partition.start + input.takeByte() % 4);
    }
    if ((flags & 0x30) == 0x30) {
      partition.number = input.takeByte() % 10;
    }
    planned.push_back(partition);
    cursor = partition.start + partition.length;
  }
  diskBlocks = cursor + input.takeByte() % 4 - 1 + ((input.takeByte() & 1) != 0 ? input.takeUInt64() % 4096 : 0);
  return planned;
}

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// The entry of the drive layout a written partition must be: its place, number, type and boot flag.
void requireEntry(const PARTITION_INFORMATION_EX& entry, const PlannedPartition& partition, std::uint64_t blockSize) {
  require(static_cast<std::uint64_t>(entry.StartingOffset.QuadPart) == partition.start * blockSize);
  require(static_cast<std::uint64_t>(entry.PartitionLength.QuadPart) == partition.length * blockSize);
  require(entry.PartitionNumber == partition.number);
  require(entry.Mbr.PartitionType == partition.type);
  require((entry.Mbr.BootIndicator != 0) == partition.boot);
}

void requireUnused(const PARTITION_INFORMATION_EX& entry) {
  require(entry.Mbr.PartitionType == 0 && entry.PartitionLength.QuadPart == 0 && entry.PartitionNumber == 0);
}

// The slots 1 to 4, then four entries per record: the logical partition, the link unless it is the last record,
// two unused.
void requireReadBack(const quarn_winapi::image::DriveLayout& layout, const std::vector<PlannedPartition>& planned,
                     std::uint64_t blockSize, std::uint32_t signature) {
  std::vector<const PlannedPartition*> slots(4, nullptr);
  std::vector<const PlannedPartition*> logicals;
  bool extended = false;
  for (const PlannedPartition& partition : planned) {
    // A partition without blocks takes no entry.
    if (partition.length == 0) {
      continue;
    }
    if (partition.number <= 4) {
      slots[partition.number - 1] = &partition;
      extended = extended || partition.type == 0x05 || partition.type == 0x0F || partition.type == 0x85;
    } else {
      logicals.push_back(&partition);
    }
  }
  std::sort(logicals.begin(), logicals.end(), [](const PlannedPartition* left, const PlannedPartition* right) {
    return left->number < right->number;
  });
  std::size_t records = extended ? std::max<std::size_t>(logicals.size(), 1) : 0;
  require(layout.partitionStyle == PARTITION_STYLE_MBR && layout.mbr.Signature == signature);
  require(layout.entries.size() == 4 + 4 * records);
  for (std::size_t slot = 0; slot < 4; ++slot) {
    if (slots[slot] == nullptr) {
      requireUnused(layout.entries[slot]);
    } else {
      requireEntry(layout.entries[slot], *slots[slot], blockSize);
    }
  }
  for (std::size_t record = 0; record < records; ++record) {
    const PARTITION_INFORMATION_EX* entries = &layout.entries[4 + 4 * record];
    if (record < logicals.size()) {
      requireEntry(entries[0], *logicals[record], blockSize);
    } else {
      requireUnused(entries[0]);
    }
    bool linked = record + 1 < logicals.size();
    require(linked ? entries[1].PartitionLength.QuadPart != 0 && entries[1].PartitionNumber == 0
                   : entries[1].Mbr.PartitionType == 0);
    requireUnused(entries[2]);
    requireUnused(entries[3]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  std::uint64_t blockSize = (input.takeByte() & 1) != 0 ? 4096 : 512;
  unsigned int signature = static_cast<unsigned int>(input.takeUInt64());
  std::uint64_t diskBlocks = 0;
  std::vector<PlannedPartition> planned = takeLayout(input, diskBlocks);
  // A disk's byte size fits 64 bits, as every host's does.
  diskBlocks = std::min(diskBlocks, std::numeric_limits<std::uint64_t>::max() / blockSize);
  tavo::P<quarn::CMBRPartitionTable> table(new quarn::CMBRPartitionTable(signature));
  for (const PlannedPartition& wanted : planned) {
    auto* partition = new quarn::CMBRPartition(wanted.start, wanted.length, blockSize, wanted.type, wanted.boot);
    partition->setEntryNumber(wanted.number);
    table->add(partition);
  }

  SparseDisk disk(blockSize, diskBlocks);
  // What block 0 held, a boot loader's code among it.
  tavo::TBuffer<unsigned char> block0 = input.rest(static_cast<std::size_t>(blockSize));
  disk.write(block0.getData(), static_cast<std::size_t>(blockSize), 0);
  int setupWrites = disk.getWrites();

  quarn::CMBRLayoutWriter writer;
  writer.setMBRPartitionTable(table.get());
  quarn::CDiskGeometry geometry(diskBlocks, blockSize);
  bool judgedValid = true;
  try {
    writer.judge(geometry);
  } catch (const tavo::CError&) {
    judgedValid = false;
  }
  try {
    writer.write(disk, geometry);
  } catch (const tavo::CError&) {
    require(!judgedValid && disk.getWrites() == setupWrites);
    return 0;
  }
  require(judgedValid);

  std::vector<unsigned char> written(static_cast<std::size_t>(blockSize));
  require(disk.read(0, 1, written.data()));
  require(std::memcmp(written.data(), block0.getData(), 440) == 0);
  require(disk.getWrites() > setupWrites);
  quarn_winapi::image::DriveLayout layout = quarn_winapi::image::parseDriveLayout(disk);
  // An MBR without partitions whose boot code is a volume's boot sector is that volume's to the system.
  if (layout.partitionStyle == PARTITION_STYLE_RAW && disk_layout::boot_sector::isWholeDiskVolume(written.data(), 0)) {
    return 0;
  }
  requireReadBack(layout, planned, blockSize, signature);
  return 0;
}
