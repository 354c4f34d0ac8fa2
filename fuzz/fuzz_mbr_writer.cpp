// Fuzz target: partitions decoded from the input are written as an MBR and parsed back; what was written must
// read back the same.
#include "fuzz_input.h"

#include <quarn/mbr.h>
#include <quarn/partitions.h>

#include <tavo/errors.h>
#include <tavo/streams.h>

#include <cstdlib>
#include <vector>

namespace {

struct Written {
  std::uint64_t start;
  std::uint64_t length;
  unsigned char type;
  bool boot;
};

// The entries parseMBRSector accepts: a type, a length, and CHS triples that are not all zero. The writer's
// CHS address of block 0 is 00 01 00, never all zero, so every written entry with a type and a length is
// accepted.
bool readsBack(const Written& partition) {
  return partition.type != 0 && partition.length != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  unsigned int signature = static_cast<unsigned int>(input.takeUInt64());
  tavo::P<quarn::CMBRPartitionTable> table(new quarn::CMBRPartitionTable(signature));
  std::vector<Written> written;
  int count = input.takeByte() % 6;
  for (int i = 0; i < count; ++i) {
    std::uint8_t flags = input.takeByte();
    // Mostly 32-bit values, sometimes wider ones that the writer must refuse.
    std::uint64_t start = input.takeUInt64();
    std::uint64_t length = input.takeUInt64();
    if ((flags & 4) == 0) {
      start &= 0xFFFFFFFFu;
      length &= 0xFFFFFFFFu;
    }
    Written partition{start, length, input.takeByte(), (flags & 1) != 0};
    table->add(new quarn::CMBRPartition(partition.start, partition.length, 512, partition.type, partition.boot,
                                        "", "", "", "", ""));
    if ((flags & 2) != 0) {
      table->add(new quarn::CDiskExtent(0, 1, 512, quarn::CDiskExtent::EXTENT_PARTITION_TABLE));
    }
    if (partition.length != 0) {
      written.push_back(partition);
    }
  }

  tavo::TBuffer<unsigned char> sector;
  tavo::P<tavo::CBufferStream> stream(new tavo::CBufferStream(sector, 2.0));
  quarn::CMBRPartitionTableWriter writer;
  writer.setMBRPartitionTable(table.get());
  writer.setOutputStream(stream.get());
  try {
    writer.write();
  } catch (const tavo::CError&) {
    // Refused tables write nothing.
    if (sector.getUsed() != 0) {
      std::abort();
    }
    return 0;
  }
  if (sector.getUsed() != 512 || written.size() > 4) {
    std::abort();
  }

  int accepted = 0;
  bool protective = false;
  tavo::P<quarn::CMBRPartitionTable> parsed = quarn::parseMBRSector(sector.getData(), 512, accepted, protective);
  if (!parsed || parsed->getSignature() != signature) {
    std::abort();
  }
  std::size_t position = 0;
  for (const Written& partition : written) {
    if (!readsBack(partition)) {
      continue;
    }
    tavo::P<quarn::CMBRPartition> read =
        parsed->getDiskExtentArray()[position++].cast<quarn::CMBRPartition>();
    if (!read || read->getStart() != partition.start || read->getLength() != partition.length ||
        read->getMBRType() != partition.type || read->isBootPartition() != partition.boot) {
      std::abort();
    }
  }
  // The accepted partitions, then the MBR sector extent.
  if (parsed->getDiskExtentArray().getCount() != position + 1) {
    std::abort();
  }
  return 0;
}
