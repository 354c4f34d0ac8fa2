// Fuzz target: a GPT layout decoded from the input is written onto an image in memory and read back by the raw
// reader; what is read must be what was written, and the layout check must find no error in it. A layout the
// writer refuses must leave the image untouched.
#include "fuzz_input.h"

#include <quarn/layout_check.h>
#include <quarn/layout_writers.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>

#include <tavo/errors.h>
#include <tavo/streams.h>
#include <tavo/unique_id.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One partition as plain values, used for both sides of the comparison: filled from the input
// before writing, and from the partitions the reader returns.
struct Written {
  unsigned int number;
  std::uint64_t start;
  std::uint64_t length;
  tavo::CUniqueID type;
  tavo::CUniqueID id;
  std::uint64_t flags;
  std::u16string name;
};

// Aborts rather than asserts, so a broken expectation stops the run in builds with NDEBUG too.
void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Mostly small numbers that land on the disk, sometimes any 64-bit number.
std::uint64_t takeBlockNumber(fuzz::Input& input, std::uint64_t diskBlocks) {
  // The low bit picks the form and is shifted out, so an odd value gives at most 2^63 - 1. The
  // added 8 lets a few numbers fall just past the disk's end and keeps the divisor nonzero when
  // the disk has no blocks: with 100 blocks the result is 0 to 107.
  std::uint64_t value = input.takeUInt64();
  return (value & 1) != 0 ? value >> 1 : (value >> 1) % (diskBlocks + 8);
}

tavo::CUniqueID takeGUID(fuzz::Input& input) {
  std::uint8_t bytes[16] = {};
  // Now and then all zero, which the writer must refuse.
  if (input.takeByte() % 16 != 0) {
    for (std::uint8_t& byte : bytes) {
      byte = input.takeByte();
    }
  }
  return tavo::CUniqueID::fromBytesLittleEndian(bytes);
}

// Names of printable code units within the Basic Multilingual Plane, which the reader shows as they are.
std::u16string takeName(fuzz::Input& input) {
  // 0 to 39 code units, so some names are longer than the 36 that an entry's name field holds.
  std::size_t length = input.takeByte() % 40;
  std::u16string name;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t byte = input.takeByte();
    // A byte from 0x80 up gives 0x1380 to 0x25DB, well below the surrogates; a lower one gives
    // 0x20 to 0x7E. Neither yields a NUL, which pads the name on disk.
    name.push_back(static_cast<char16_t>((byte & 0x80) != 0 ? 0x0100 + byte * 37 : 0x20 + byte % 0x5F));
  }
  return name;
}

// Each of the low four mode bits replaces one field; a field whose bit is clear keeps the default
// of GPTShape and takes no input.
quarn::GPTShape takeShape(fuzz::Input& input) {
  std::uint8_t mode = input.takeByte();
  quarn::GPTShape shape;
  if ((mode & 1) != 0) {
    shape.entryCount = input.takeByte() * 2u;
  }
  if ((mode & 2) != 0) {
    std::uint8_t size = input.takeByte();
    // Either 384 to 765 in steps of 3, which is never a power of two, or one of 128, 256, 512 and
    // 1024.
    shape.entrySize = (size & 0x80) != 0 ? size * 3u : 128u << (size % 4);
  }
  if ((mode & 4) != 0) {
    shape.firstUsableBlock = input.takeByte();
  }
  if ((mode & 8) != 0) {
    shape.lastUsableBlock = input.takeUInt64() % 4096;
  }
  return shape;
}

// Reads the image with a fresh reader and returns its GPT partitions in the order the table lists
// them, with the disk's GUID in diskID. Aborts when the reader finds no GPT.
std::vector<Written> readBack(tavo::TBuffer<unsigned char>& image, const quarn::CDiskGeometry& geometry,
                              tavo::CUniqueID& diskID) {
  tavo::CBufferStream stream(image, 1.0);
  quarn::CPartitionTableReader_Own reader;
  reader.readFromStream(stream, geometry);
  tavo::P<quarn::CGPTPartitionTable> table = reader.getGPTTable();
  check(static_cast<bool>(table));
  diskID = table->getGPTDiskID();
  std::vector<Written> read;
  tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table->getDiskExtents();
  while (extents->next()) {
    // Extents that are not GPT partitions are passed over.
    if (tavo::P<quarn::CGPTPartition> partition = extents->current().cast<quarn::CGPTPartition>()) {
      read.push_back(Written{partition->getEntryNumber(), partition->getStart(), partition->getLength(),
                             partition->getGPTType(), partition->getGPTID(), partition->getGPTFlags(),
                             partition->getGPTName().toUTF16()});
    }
  }
  return read;
}

// A field added to Written has to be compared here as well, or a difference in it goes unnoticed.
bool sameAs(const Written& left, const Written& right) {
  return left.number == right.number && left.start == right.start && left.length == right.length &&
         left.type == right.type && left.id == right.id && left.flags == right.flags && left.name == right.name;
}

// Findings of a lower severity do not count.
bool hasErrors(tavo::TBuffer<unsigned char>& image, const quarn::CDiskGeometry& geometry) {
  tavo::CBufferStream stream(image, 1.0);
  tavo::P<quarn::LayoutFindings> findings = quarn::CLayoutCheck().examineStream(stream, geometry);
  for (std::size_t i = 0; i < findings->getCount(); ++i) {
    if ((*findings)[i]->getSeverity() == quarn::CLayoutFinding::SEVERITY_ERROR) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  std::uint8_t mode = input.takeByte();
  // Images of at most 2 MiB, so that a run stays fast.
  std::uint64_t blockSize = (mode & 1) != 0 ? 4096 : 512;
  // At most 511 blocks of 4096 bytes or 4095 of 512, and possibly none at all.
  std::uint64_t diskBlocks = input.takeUInt64() % ((mode & 1) != 0 ? 512 : 4096);
  quarn::GPTShape shape = takeShape(input);
  tavo::CUniqueID diskID = takeGUID(input);
  tavo::P<quarn::CGPTPartitionTable> table(new quarn::CGPTPartitionTable(diskID));
  std::vector<Written> written;
  int count = input.takeByte() % 8;
  for (int i = 0; i < count; ++i) {
    // Braces evaluate their initializers from left to right, so the same input decodes to the same
    // partition under every compiler. Numbers run from 0 to 255 and may repeat or come in any
    // order.
    Written partition{static_cast<unsigned int>(input.takeByte()), takeBlockNumber(input, diskBlocks),
                      takeBlockNumber(input, diskBlocks), takeGUID(input), takeGUID(input), input.takeUInt64(),
                      takeName(input)};
    tavo::String name = tavo::String::fromUTF16(partition.name.data(), partition.name.size());
    tavo::P<quarn::CGPTPartition> made(new quarn::CGPTPartition(partition.start, partition.length, blockSize,
                                                                partition.type, name, partition.flags, "", "", "",
                                                                "", ""));
    made->setGPTID(partition.id);
    made->setEntryNumber(partition.number);
    table->add(made.get());
    written.push_back(partition);
  }

  quarn::CDiskGeometry geometry(diskBlocks, blockSize);
  tavo::TBuffer<unsigned char> image(static_cast<std::size_t>(diskBlocks * blockSize), -1);
  quarn::CGPTPartitionTableWriter writer;
  writer.setGPTPartitionTable(table.get());
  writer.setShape(shape);
  // Only the write may throw: an error while reading back or checking leaves the function uncaught
  // and ends the run as a failure.
  try {
    tavo::CBufferStream stream(image, 1.0);
    writer.write(stream, geometry);
  } catch (const tavo::CError&) {
    // Refused before a byte was written.
    check(std::all_of(image.getData(), image.getData() + image.getUsed(), [](unsigned char b) { return b == 0; }));
    return 0;
  }
  // The writer must leave the image exactly as long as the disk.
  check(image.getUsed() == diskBlocks * blockSize);

  tavo::CUniqueID readID;
  std::vector<Written> read = readBack(image, geometry, readID);
  check(readID == diskID);
  // The partitions were added in input order, while the loop below pairs them by index with those
  // read back, expected by entry number.
  std::stable_sort(written.begin(), written.end(),
                   [](const Written& left, const Written& right) { return left.number < right.number; });
  // Equal sizes also keep the index into written within bounds.
  check(read.size() == written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    check(sameAs(read[i], written[i]));
  }
  check(!hasErrors(image, geometry));
  return 0;
}
