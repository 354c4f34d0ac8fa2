// What the MBR layout writer's tests share: the system's view of an image (its partitions and the blocks of its
// table sectors), a layout given as a list of partitions, and a write of a layout onto an image file.
#pragma once

#include <quarn/layout_writers.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/tables.h>
#include <quarn/volumes.h>

#include <tavo/disk_stream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarn_test {

// A partition of a layout to write: its entry number, blocks, type and boot flag.
struct PlannedPartition {
  unsigned int number;
  std::uint64_t start;
  std::uint64_t length;
  unsigned char type;
  bool boot;
};

inline tavo::P<quarn::CMBRPartitionTable> mbrTableOf(unsigned int signature,
                                                     const std::vector<PlannedPartition>& planned,
                                                     std::uint64_t blockSize = 512) {
  tavo::P<quarn::CMBRPartitionTable> table(new quarn::CMBRPartitionTable(signature));
  for (const PlannedPartition& wanted : planned) {
    auto* partition = new quarn::CMBRPartition(wanted.start, wanted.length, blockSize, wanted.type, wanted.boot);
    partition->setEntryNumber(wanted.number);
    table->add(partition);
  }
  return table;
}

// The default table of the operating-system reader over the image or device at path.
inline tavo::P<quarn::CMBRPartitionTable> osTableOf(const std::string& path) {
  tavo::P<quarn::CVolumeDiskExtents> noVolumes(new quarn::CVolumeDiskExtents());
  tavo::P<quarn::IPartitionTableReader> os = quarn::IPartitionTableReader::newPartitionTableReader(noVolumes.get());
  os->readFromDisk(path.c_str());
  return os->getDefaultTable().cast<quarn::CMBRPartitionTable>();
}

// "number@start+length type boot" of each partition the system's view lists, in its order, after the disk
// signature.
inline std::vector<std::string> osViewOf(const std::string& path) {
  tavo::P<quarn::CMBRPartitionTable> table = osTableOf(path);
  std::vector<std::string> view;
  if (!table) {
    return view;
  }
  view.push_back("signature " + std::to_string(table->getSignature()));
  tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table->getDiskExtents();
  while (extents->next()) {
    if (tavo::P<quarn::CMBRPartition> partition = extents->current().cast<quarn::CMBRPartition>()) {
      view.push_back(std::to_string(partition->getEntryNumber()) + "@" + std::to_string(partition->getStart()) +
                     "+" + std::to_string(partition->getLength()) + " type " +
                     std::to_string(partition->getMBRType()) + (partition->isBootPartition() ? " boot" : ""));
    }
  }
  return view;
}

// The blocks of the table sectors the system's view lists: the MBR and each extended boot record.
inline std::vector<std::uint64_t> tableSectorsOf(const std::string& path) {
  std::vector<std::uint64_t> sectors;
  tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = osTableOf(path)->getDiskExtents();
  while (extents->next()) {
    const tavo::P<quarn::CDiskExtent>& extent = extents->current();
    if (extent->getExtentType() == quarn::CDiskExtent::EXTENT_PARTITION_TABLE && extent->getLength() == 1) {
      sectors.push_back(extent->getStart());
    }
  }
  return sectors;
}

// Writes table onto the image or device at path, a disk of blockCount blocks of 512 bytes.
inline void writeMBRLayout(const std::string& path, quarn::CMBRPartitionTable* table, std::uint64_t blockCount) {
  tavo::CDiskStream target(path.c_str(), tavo::IIOStream::ACCESS_READ_WRITE, true);
  quarn::CMBRLayoutWriter writer;
  writer.setMBRPartitionTable(table);
  writer.write(target, quarn::CDiskGeometry(blockCount, 512));
}

}  // namespace quarn_test
