// The extents of a partition table as a vector, and casts of them, for the tests.
#pragma once

#include <quarn/partitions.h>
#include <quarn/tables.h>

#include <tavo/base.h>
#include <tavo/collections.h>

#include <vector>

namespace quarn_test {

inline std::vector<tavo::P<quarn::CDiskExtent>> extentsOf(const quarn::CPartitionTable& table) {
  std::vector<tavo::P<quarn::CDiskExtent>> extents;
  tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> walk = table.getDiskExtents();
  while (walk->next()) {
    extents.push_back(walk->current());
  }
  return extents;
}

template <class Partition>
std::vector<tavo::P<Partition>> partitionsOf(const quarn::CPartitionTable& table) {
  std::vector<tavo::P<Partition>> partitions;
  for (const tavo::P<quarn::CDiskExtent>& extent : extentsOf(table)) {
    if (tavo::P<Partition> partition = extent.cast<Partition>()) {
      partitions.push_back(partition);
    }
  }
  return partitions;
}

}  // namespace quarn_test
